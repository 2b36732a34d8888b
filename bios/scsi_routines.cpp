// The SCSI instruction executor: the BIOS's SCSI handshake code at
// $E8FA-$EBA7 held as a table of its 331 instructions, one of which runs per
// machine step. Interrupts can thus be taken after any instruction, and the
// polling loops give the timer, video and CD unit the time slices the card's
// own code gives them. Every instruction address is in the routine map.
#include <array>
#include <cstdint>

#include "bios/bios.h"
#include "bios/routines.h"
#include "console/console.h"
#include "console/cpu.h"

namespace {

// The order is the index into kScsiOps, so a new operation goes in at the same position in both
// lists, ahead of kScsiOpCount. A table entry forgotten at the end would be zero-filled without an
// error, and an instruction of length 0 would leave pc where it is.
enum ScsiOp : uint8_t {
  kLdaImm, kLdxImm, kLdyImm, kLdaAbs, kLdxAbs, kLdaZp, kLdaAbsX, kStaAbs, kStaZp, kStzAbs,
  kOraAbs, kOraZp, kSbcAbs, kSbcImm, kAndImm, kEorImm, kCmpImm, kBitImm, kIncZp, kDecZp,
  kStaInd, kStaIndY, kTsbAbs, kTrbAbs, kTstAbs, kJsr, kBsr, kRts, kBra, kBeq,
  kBne, kBcs, kBcc, kNop, kSec, kTxa, kInx, kDex, kIny, kDey,
  kIncA, kDecA, kClx, kCly, kScsiOpCount
};

// The length also gives the return address of a call, so it must match the real encoding: JSR at
// $E98D is three bytes long and returns to $E990, while BSR at $E9EA is two and returns to $E9EC.
struct ScsiOpInfo {
  uint8_t length;
  uint8_t cycles;  // branches: not taken; TSB/TRB charge theirs in sbios_tsb_trb
};

// Rows of ten in enum order: {4, 8}, the fifth entry of the third row, is number 24, kTstAbs.
// These numbers set the length of the program's delay loops. In scsi_reset, 59 passes of DEX and
// BNE take 58 * 6 + 4 = 352 cycles; with LDX, DEY and the outer BNE a round is 360, and ten rounds
// take 3,598 because the last branch is not taken.
constexpr ScsiOpInfo kScsiOps[kScsiOpCount] = {
    {2, 2}, {2, 2}, {2, 2}, {3, 5}, {3, 5}, {2, 4}, {3, 5}, {3, 5}, {2, 4}, {3, 5},
    {3, 5}, {2, 4}, {3, 5}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 6}, {2, 6},
    {2, 7}, {2, 7}, {3, 0}, {3, 0}, {4, 8}, {3, 7}, {2, 8}, {1, 7}, {2, 4}, {2, 2},
    {2, 2}, {2, 2}, {2, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2},
    {1, 2}, {1, 2}, {1, 2}, {1, 2},
};

// imm: the immediate, the zero-page offset, or TST's mask; operand: the
// absolute address or the branch and call target.
struct ScsiInsn {
  // Addresses must ascend through the table. The consistency check compares each entry only with
  // the one after it.
  uint16_t address;
  uint8_t op;
  uint8_t imm;
  // Branch targets are held as full addresses, not as displacements; the displacement is worked
  // out only to check its reach. Zero stands here when the operation has no 16-bit operand.
  uint16_t operand;
};

// The read entries share their arguments: the byte count in $F8/$F9 and, for reads to memory, the
// destination in $FA/$FB. Before each byte or block they poll $1800, keep its top five bits in
// $227A, go on at $C8 and stop at $D8. scsi_read_fast then takes up to 8 * 256 = 2048 bytes from
// $1808 before it polls again. scsi_read_vram takes up to 4 * 256 pairs, also 2048 bytes, and
// lowers the count by two, so the count must be even: an odd one would step past zero.
constexpr ScsiInsn kScsiProgram[] = {
    // scsi_reset
    {0xE8FA, kLdaImm, 0x02, 0},
    {0xE8FC, kTsbAbs, 0, 0x1804},
    {0xE8FF, kLdyImm, 0x0A, 0},
    {0xE901, kLdxImm, 0x3B, 0},
    {0xE903, kDex, 0, 0},
    {0xE904, kBne, 0, 0xE903},
    {0xE906, kDey, 0, 0},
    {0xE907, kBne, 0, 0xE901},
    {0xE909, kLdaAbs, 0, 0x1804},
    {0xE90C, kAndImm, 0xFD, 0},
    {0xE90E, kStaAbs, 0, 0x1804},
    {0xE911, kLdxImm, 0x77, 0},
    {0xE913, kDex, 0, 0},
    {0xE914, kBne, 0, 0xE913},
    {0xE916, kRts, 0, 0},
    // scsi_send
    {0xE917, kLdaAbs, 0, 0x22A4},
    {0xE91A, kBne, 0, 0xE917},
    // scsi_send past the wait on $22A4 (the CD interrupt enters here)
    {0xE91C, kStzAbs, 0, 0x229B},
    {0xE91F, kLdaImm, 0x81, 0},
    {0xE921, kStaAbs, 0, 0x1801},
    {0xE924, kTstAbs, 0x80, 0x1800},
    {0xE928, kBeq, 0, 0xE95B},
    {0xE92A, kLdaImm, 0x60, 0},
    {0xE92C, kTrbAbs, 0, 0x1802},
    {0xE92F, kStaAbs, 0, 0x1800},
    {0xE932, kLdyImm, 0x95, 0},
    {0xE934, kLdaImm, 0xED, 0},
    {0xE936, kDecA, 0, 0},
    {0xE937, kBne, 0, 0xE936},
    {0xE939, kNop, 0, 0},
    {0xE93A, kNop, 0, 0},
    {0xE93B, kNop, 0, 0},
    {0xE93C, kDey, 0, 0},
    {0xE93D, kBne, 0, 0xE934},
    {0xE93F, kLdaImm, 0xFF, 0},
    {0xE941, kStaAbs, 0, 0x1801},
    {0xE944, kTstAbs, 0x40, 0x1800},
    {0xE948, kBeq, 0, 0xE91F},
    {0xE94A, kJsr, 0, 0xEA3E},
    {0xE94D, kTstAbs, 0x40, 0x1800},
    {0xE951, kBne, 0, 0xE94A},
    {0xE953, kTstAbs, 0x80, 0x1800},
    {0xE957, kBne, 0, 0xE94D},
    {0xE959, kBra, 0, 0xE91F},
    {0xE95B, kLdaImm, 0x81, 0},
    {0xE95D, kStaAbs, 0, 0x1800},
    {0xE960, kLdyImm, 0x00, 0},
    {0xE962, kTstAbs, 0x40, 0x1800},
    {0xE966, kBne, 0, 0xE972},
    {0xE968, kLdxImm, 0x5A, 0},
    {0xE96A, kDex, 0, 0},
    {0xE96B, kBne, 0, 0xE96A},
    {0xE96D, kDey, 0, 0},
    {0xE96E, kBne, 0, 0xE962},
    {0xE970, kBra, 0, 0xE91F},
    {0xE972, kStzAbs, 0, 0x227A},
    {0xE975, kClx, 0, 0},
    {0xE976, kLdaAbs, 0, 0x1800},
    {0xE979, kAndImm, 0xF8, 0},
    {0xE97B, kStaAbs, 0, 0x227A},
    {0xE97E, kCmpImm, 0xD0, 0},
    {0xE980, kBne, 0, 0xE992},
    {0xE982, kLdaAbsX, 0, 0x224C},
    {0xE985, kInx, 0, 0},
    {0xE986, kStaAbs, 0, 0x1801},
    {0xE989, kNop, 0, 0},
    {0xE98A, kNop, 0, 0},
    {0xE98B, kNop, 0, 0},
    {0xE98C, kNop, 0, 0},
    {0xE98D, kJsr, 0, 0xEA3E},
    {0xE990, kBra, 0, 0xE976},
    {0xE992, kAndImm, 0xB8, 0},
    {0xE994, kCmpImm, 0x98, 0},
    {0xE996, kBeq, 0, 0xE9A1},
    {0xE998, kCmpImm, 0x88, 0},
    {0xE99A, kBeq, 0, 0xE9A1},
    {0xE99C, kCmpImm, 0x80, 0},
    {0xE99E, kBne, 0, 0xE976},
    {0xE9A0, kNop, 0, 0},
    // scsi_sent
    {0xE9A1, kLdaAbs, 0, 0x22A4},
    {0xE9A4, kOraAbs, 0, 0x2248},
    {0xE9A7, kBne, 0, 0xE9D9},
    {0xE9A9, kLdaAbs, 0, 0x224C},
    {0xE9AC, kCmpImm, 0xD9, 0},
    {0xE9AE, kBne, 0, 0xE9BB},
    {0xE9B0, kLdaAbs, 0, 0x224D},
    {0xE9B3, kCmpImm, 0x01, 0},
    {0xE9B5, kBeq, 0, 0xE9D9},
    {0xE9B7, kCmpImm, 0x02, 0},
    {0xE9B9, kBeq, 0, 0xE9D9},
    {0xE9BB, kLdxAbs, 0, 0x2241},
    {0xE9BE, kLdaAbs, 0, 0x1800},
    {0xE9C1, kAndImm, 0xF8, 0},
    {0xE9C3, kStaAbs, 0, 0x227A},
    {0xE9C6, kBitImm, 0x40, 0},
    {0xE9C8, kBne, 0, 0xE9D9},
    {0xE9CA, kTxa, 0, 0},
    {0xE9CB, kSec, 0, 0},
    {0xE9CC, kSbcAbs, 0, 0x2241},
    {0xE9CF, kDecA, 0, 0},
    {0xE9D0, kCmpImm, 0x02, 0},
    {0xE9D2, kBcs, 0, 0xE9BE},
    {0xE9D4, kLdaImm, 0x01, 0},
    {0xE9D6, kStaAbs, 0, 0x229B},
    {0xE9D9, kRts, 0, 0},
    {0xE9DA, kNop, 0, 0},
    {0xE9DB, kNop, 0, 0},
    // scsi_status
    {0xE9DC, kLdaAbs, 0, 0x229B},
    {0xE9DF, kBeq, 0, 0xE9EA},
    {0xE9E1, kStzAbs, 0, 0x229B},
    {0xE9E4, kJsr, 0, 0xE8FA},
    {0xE9E7, kLdaImm, 0x06, 0},
    {0xE9E9, kRts, 0, 0},
    {0xE9EA, kBsr, 0, 0xE9F2},
    {0xE9EC, kBne, 0, 0xE9F1},
    {0xE9EE, kStzAbs, 0, 0x227C},
    {0xE9F1, kRts, 0, 0},
    {0xE9F2, kStzAbs, 0, 0x227B},
    {0xE9F5, kLdaAbs, 0, 0x1800},
    {0xE9F8, kAndImm, 0xF8, 0},
    {0xE9FA, kCmpImm, 0xD8, 0},
    {0xE9FC, kBne, 0, 0xE9F5},
    {0xE9FE, kLdaAbs, 0, 0x1801},
    {0xEA01, kStaAbs, 0, 0x227B},
    {0xEA04, kJsr, 0, 0xEA4C},
    {0xEA07, kTstAbs, 0x40, 0x1800},
    {0xEA0B, kBne, 0, 0xEA07},
    {0xEA0D, kJsr, 0, 0xEA46},
    {0xEA10, kLdaAbs, 0, 0x1800},
    {0xEA13, kAndImm, 0xF8, 0},
    {0xEA15, kCmpImm, 0xF8, 0},
    {0xEA17, kBeq, 0, 0xEA1F},
    {0xEA19, kCmpImm, 0xD8, 0},
    {0xEA1B, kBeq, 0, 0xE9F5},
    {0xEA1D, kBra, 0, 0xEA10},
    {0xEA1F, kLdaAbs, 0, 0x1801},
    {0xEA22, kStaAbs, 0, 0x227A},
    {0xEA25, kJsr, 0, 0xEA4C},
    {0xEA28, kTstAbs, 0x40, 0x1800},
    {0xEA2C, kBne, 0, 0xEA28},
    {0xEA2E, kJsr, 0, 0xEA46},
    {0xEA31, kTstAbs, 0x80, 0x1800},
    {0xEA35, kBne, 0, 0xEA31},
    {0xEA37, kLdaAbs, 0, 0x227B},
    {0xEA3A, kRts, 0, 0},
    {0xEA3B, kNop, 0, 0},
    {0xEA3C, kNop, 0, 0},
    {0xEA3D, kNop, 0, 0},
    // scsi_ack
    {0xEA3E, kBsr, 0, 0xEA4C},
    {0xEA40, kTstAbs, 0x40, 0x1800},
    {0xEA44, kBne, 0, 0xEA40},
    // drop ACK
    {0xEA46, kLdaImm, 0x80, 0},
    {0xEA48, kTrbAbs, 0, 0x1802},
    {0xEA4B, kRts, 0, 0},
    // raise ACK
    {0xEA4C, kLdaImm, 0x80, 0},
    {0xEA4E, kTsbAbs, 0, 0x1802},
    {0xEA51, kRts, 0, 0},
    // scsi_read_slow
    {0xEA52, kLdaAbs, 0, 0x1800},
    {0xEA55, kAndImm, 0xF8, 0},
    {0xEA57, kStaAbs, 0, 0x227A},
    {0xEA5A, kCmpImm, 0xD8, 0},
    {0xEA5C, kBeq, 0, 0xEA7E},
    {0xEA5E, kCmpImm, 0xC8, 0},
    {0xEA60, kBne, 0, 0xEA52},
    {0xEA62, kLdaAbs, 0, 0x1801},
    {0xEA65, kStaInd, 0xFA, 0},
    {0xEA67, kJsr, 0, 0xEA3E},
    {0xEA6A, kIncZp, 0xFA, 0},
    {0xEA6C, kBne, 0, 0xEA70},
    {0xEA6E, kIncZp, 0xFB, 0},
    {0xEA70, kLdaZp, 0xF8, 0},
    {0xEA72, kBne, 0, 0xEA76},
    {0xEA74, kDecZp, 0xF9, 0},
    {0xEA76, kDecZp, 0xF8, 0},
    {0xEA78, kLdaZp, 0xF8, 0},
    {0xEA7A, kOraZp, 0xF9, 0},
    {0xEA7C, kBne, 0, 0xEA52},
    {0xEA7E, kLdaAbs, 0, 0x1800},
    {0xEA81, kAndImm, 0xF8, 0},
    {0xEA83, kStaAbs, 0, 0x227A},
    {0xEA86, kAndImm, 0xB8, 0},
    {0xEA88, kCmpImm, 0x88, 0},
    {0xEA8A, kBne, 0, 0xEA8F},
    {0xEA8C, kJsr, 0, 0xEB77},
    {0xEA8F, kRts, 0, 0},
    // scsi_read_fast
    {0xEA90, kLdaAbs, 0, 0x1800},
    {0xEA93, kAndImm, 0xF8, 0},
    {0xEA95, kStaAbs, 0, 0x227A},
    {0xEA98, kCmpImm, 0xD8, 0},
    {0xEA9A, kBeq, 0, 0xEAD2},
    {0xEA9C, kCmpImm, 0xC8, 0},
    {0xEA9E, kBne, 0, 0xEA90},
    {0xEAA0, kLdaZp, 0xF8, 0},
    {0xEAA2, kOraZp, 0xF9, 0},
    {0xEAA4, kBeq, 0, 0xEACA},
    {0xEAA6, kLdxImm, 0x03, 0},
    {0xEAA8, kDex, 0, 0},
    {0xEAA9, kBne, 0, 0xEAA8},
    {0xEAAB, kLdxImm, 0x08, 0},
    {0xEAAD, kCly, 0, 0},
    {0xEAAE, kLdaAbs, 0, 0x1808},
    {0xEAB1, kStaIndY, 0xFA, 0},
    {0xEAB3, kLdaZp, 0xF8, 0},
    {0xEAB5, kBne, 0, 0xEAB9},
    {0xEAB7, kDecZp, 0xF9, 0},
    {0xEAB9, kDecA, 0, 0},
    {0xEABA, kStaZp, 0xF8, 0},
    {0xEABC, kOraZp, 0xF9, 0},
    {0xEABE, kBeq, 0, 0xEACA},
    {0xEAC0, kIny, 0, 0},
    {0xEAC1, kBne, 0, 0xEAAE},
    {0xEAC3, kIncZp, 0xFB, 0},
    {0xEAC5, kDex, 0, 0},
    {0xEAC6, kBne, 0, 0xEAAE},
    {0xEAC8, kBra, 0, 0xEA90},
    {0xEACA, kLdaAbs, 0, 0x1800},
    {0xEACD, kAndImm, 0xF8, 0},
    {0xEACF, kStaAbs, 0, 0x227A},
    {0xEAD2, kRts, 0, 0},
    {0xEAD3, kNop, 0, 0},
    {0xEAD4, kNop, 0, 0},
    // scsi_read_vram
    {0xEAD5, kLdaAbs, 0, 0x1800},
    {0xEAD8, kAndImm, 0xF8, 0},
    {0xEADA, kStaAbs, 0, 0x227A},
    {0xEADD, kCmpImm, 0xD8, 0},
    {0xEADF, kBeq, 0, 0xEB1B},
    {0xEAE1, kCmpImm, 0xC8, 0},
    {0xEAE3, kBne, 0, 0xEAD5},
    {0xEAE5, kLdaZp, 0xF8, 0},
    {0xEAE7, kOraZp, 0xF9, 0},
    {0xEAE9, kBeq, 0, 0xEB1B},
    {0xEAEB, kLdxImm, 0x04, 0},
    {0xEAED, kCly, 0, 0},
    {0xEAEE, kLdaAbs, 0, 0x1808},
    {0xEAF1, kStaAbs, 0, 0x0002},
    {0xEAF4, kNop, 0, 0},
    {0xEAF5, kNop, 0, 0},
    {0xEAF6, kNop, 0, 0},
    {0xEAF7, kNop, 0, 0},
    {0xEAF8, kNop, 0, 0},
    {0xEAF9, kNop, 0, 0},
    {0xEAFA, kNop, 0, 0},
    {0xEAFB, kNop, 0, 0},
    {0xEAFC, kLdaAbs, 0, 0x1808},
    {0xEAFF, kStaAbs, 0, 0x0003},
    {0xEB02, kLdaZp, 0xF8, 0},
    {0xEB04, kSec, 0, 0},
    {0xEB05, kSbcImm, 0x02, 0},
    {0xEB07, kStaZp, 0xF8, 0},
    {0xEB09, kLdaZp, 0xF9, 0},
    {0xEB0B, kSbcImm, 0x00, 0},
    {0xEB0D, kStaZp, 0xF9, 0},
    {0xEB0F, kOraZp, 0xF8, 0},
    {0xEB11, kBeq, 0, 0xEB1B},
    {0xEB13, kIny, 0, 0},
    {0xEB14, kBne, 0, 0xEAEE},
    {0xEB16, kDex, 0, 0},
    {0xEB17, kBne, 0, 0xEAEE},
    {0xEB19, kBra, 0, 0xEAD5},
    {0xEB1B, kLdaAbs, 0, 0x1800},
    {0xEB1E, kAndImm, 0xF8, 0},
    {0xEB20, kStaAbs, 0, 0x227A},
    {0xEB23, kAndImm, 0xB8, 0},
    {0xEB25, kCmpImm, 0x88, 0},
    {0xEB27, kBne, 0, 0xEB2C},
    {0xEB29, kJsr, 0, 0xEB77},
    {0xEB2C, kRts, 0, 0},
    // scsi_vram_slow
    {0xEB2D, kLdaImm, 0x02, 0},
    {0xEB2F, kStaZp, 0xFA, 0},
    {0xEB31, kStzAbs, 0, 0x20FB},
    {0xEB34, kLdaAbs, 0, 0x1800},
    {0xEB37, kAndImm, 0xF8, 0},
    {0xEB39, kStaAbs, 0, 0x227A},
    {0xEB3C, kCmpImm, 0xD8, 0},
    {0xEB3E, kBeq, 0, 0xEB71},
    {0xEB40, kCmpImm, 0xC8, 0},
    {0xEB42, kBne, 0, 0xEB34},
    {0xEB44, kLdaAbs, 0, 0x1801},
    {0xEB47, kStaInd, 0xFA, 0},
    {0xEB49, kJsr, 0, 0xEA3E},
    {0xEB4C, kLdaZp, 0xFA, 0},
    {0xEB4E, kEorImm, 0x01, 0},
    {0xEB50, kStaZp, 0xFA, 0},
    {0xEB52, kLdaZp, 0xF8, 0},
    {0xEB54, kBne, 0, 0xEB58},
    {0xEB56, kDecZp, 0xF9, 0},
    {0xEB58, kDecZp, 0xF8, 0},
    {0xEB5A, kLdaZp, 0xF8, 0},
    {0xEB5C, kOraZp, 0xF9, 0},
    {0xEB5E, kBne, 0, 0xEB34},
    {0xEB60, kLdaAbs, 0, 0x1800},
    {0xEB63, kAndImm, 0xF8, 0},
    {0xEB65, kStaAbs, 0, 0x227A},
    {0xEB68, kAndImm, 0xB8, 0},
    {0xEB6A, kCmpImm, 0x88, 0},
    {0xEB6C, kBne, 0, 0xEB71},
    {0xEB6E, kJsr, 0, 0xEB77},
    {0xEB71, kRts, 0, 0},
    {0xEB72, kNop, 0, 0},
    {0xEB73, kNop, 0, 0},
    {0xEB74, kNop, 0, 0},
    {0xEB75, kNop, 0, 0},
    // scsi_drain
    {0xEB77, kLdaAbs, 0, 0x1800},
    {0xEB7A, kAndImm, 0xF8, 0},
    {0xEB7C, kStaAbs, 0, 0x227A},
    {0xEB7F, kCmpImm, 0xC8, 0},
    {0xEB81, kBeq, 0, 0xEB89},
    {0xEB83, kCmpImm, 0xD8, 0},
    {0xEB85, kBeq, 0, 0xEBA4},
    {0xEB87, kBra, 0, 0xEB77},
    {0xEB89, kLdxImm, 0x05, 0},
    {0xEB8B, kDex, 0, 0},
    {0xEB8C, kBne, 0, 0xEB8B},
    {0xEB8E, kLdxImm, 0x08, 0},
    {0xEB90, kCly, 0, 0},
    {0xEB91, kLdaAbs, 0, 0x1808},
    {0xEB94, kNop, 0, 0},
    {0xEB95, kNop, 0, 0},
    {0xEB96, kNop, 0, 0},
    {0xEB97, kNop, 0, 0},
    {0xEB98, kNop, 0, 0},
    {0xEB99, kNop, 0, 0},
    {0xEB9A, kNop, 0, 0},
    {0xEB9B, kNop, 0, 0},
    {0xEB9C, kIny, 0, 0},
    {0xEB9D, kBne, 0, 0xEB91},
    {0xEB9F, kDex, 0, 0},
    {0xEBA0, kBne, 0, 0xEB91},
    {0xEBA2, kBra, 0, 0xEB77},
    {0xEBA4, kLdaAbs, 0, 0x227A},
    {0xEBA7, kRts, 0, 0},
};

// Follows from the table; the static_assert below pins it, so adding or removing an instruction
// has to be a deliberate change in both places.
constexpr int kScsiInsnCount = static_cast<int>(sizeof kScsiProgram / sizeof kScsiProgram[0]);
constexpr uint16_t kScsiFirst = 0xE8FA;
// The address of the last instruction, not one past it. That instruction is a one-byte RTS, so it
// is also the last byte of the program.
constexpr uint16_t kScsiLast = 0xEBA7;
// Both ends count: $EBA7 - $E8FA + 1 = 686 bytes, one index slot for each.
constexpr int kScsiSpan = kScsiLast - kScsiFirst + 1;

// Instruction index by address, -1 between instructions.
constexpr std::array<int16_t, kScsiSpan> build_index() {
  std::array<int16_t, kScsiSpan> index{};
  // Zero is a valid index, that of the instruction at $E8FA, so empty slots need a value of their
  // own.
  for (int16_t& i : index) i = -1;
  // Runs at compile time, where an address outside the span would index past the array and stop
  // the build.
  for (int i = 0; i < kScsiInsnCount; ++i) index[kScsiProgram[i].address - kScsiFirst] = static_cast<int16_t>(i);
  return index;
}
// Lets scsi_op find its instruction with one lookup per step instead of a search through the
// table.
constexpr std::array<int16_t, kScsiSpan> kScsiIndex = build_index();

// Holds one more element than the program has instructions, for the end mark.
constexpr std::array<uint16_t, kScsiInsnCount + 1> build_aliases() {
  std::array<uint16_t, kScsiInsnCount + 1> list{};
  for (int i = 0; i < kScsiInsnCount; ++i) list[i] = kScsiProgram[i].address;
  // The list is handed out as a bare pointer without a length, so a final 0, which is no address
  // of the program, marks its end.
  list[kScsiInsnCount] = 0;
  return list;
}
constexpr std::array<uint16_t, kScsiInsnCount + 1> kScsiAliases = build_aliases();

// BSR belongs here because it is encoded with an 8-bit displacement like the branches. JSR holds a
// full address and has no reach to check.
constexpr bool is_branch(uint8_t op) {
  return op == kBra || op == kBeq || op == kBne || op == kBcs || op == kBcc || op == kBsr;
}

// The listing holds together: instructions follow each other without
// overlapping, inside the program, and every branch and call lands on an
// instruction (branches within reach of their 8-bit displacement).
constexpr bool program_is_consistent() {
  for (int i = 0; i < kScsiInsnCount; ++i) {
    const ScsiInsn& in = kScsiProgram[i];
    // The operation is tested first because the next line uses it as an index into kScsiOps.
    if (in.op >= kScsiOpCount || in.address < kScsiFirst) return false;
    const int end = in.address + kScsiOps[in.op].length;
    if (end > kScsiLast + 1) return false;
    // Overlap is refused but a gap is allowed: the NOP at $EB75 ends at $EB76, and the next
    // instruction starts at $EB77.
    if (i + 1 < kScsiInsnCount && end > kScsiProgram[i + 1].address) return false;
    if (is_branch(in.op) || in.op == kJsr) {
      // The range tests come before the lookup, which would otherwise read outside the index. A
      // target inside an instruction, such as $E8FB, finds -1 and fails.
      if (in.operand < kScsiFirst || in.operand > kScsiLast || kScsiIndex[in.operand - kScsiFirst] < 0) return false;
      if (is_branch(in.op)) {
        // The CPU counts a displacement from the end of the two-byte branch: BNE at $E904 to $E903
        // is $E903 - $E906 = -3.
        const int displacement = in.operand - (in.address + 2);
        if (displacement < -128 || displacement > 127) return false;
      }
    }
  }
  return true;
}

// Answers false for any address outside the program, so it can be asked about any 16-bit value.
constexpr bool is_instruction(uint16_t address) {
  return address >= kScsiFirst && address <= kScsiLast && kScsiIndex[address - kScsiFirst] >= 0;
}

static_assert(kScsiInsnCount == 331, "the SCSI program has 331 instructions");
static_assert(program_is_consistent(), "the SCSI listing must hold together");
static_assert(kScsiProgram[kScsiInsnCount - 1].address == kScsiLast, "the program ends at $EBA7");
// An edit that moves one of these entries fails here at compile time instead of sending a caller
// into the middle of an instruction.
static_assert(is_instruction(0xE8FA) && is_instruction(0xE917) && is_instruction(0xE91C) &&
                  is_instruction(0xE9A1) && is_instruction(0xE9DC) && is_instruction(0xEA3E) &&
                  is_instruction(0xEA46) && is_instruction(0xEA4C) && is_instruction(0xEA52) &&
                  is_instruction(0xEA90) && is_instruction(0xEAD5) && is_instruction(0xEB2D) &&
                  is_instruction(0xEB77),
              "the entries other code calls are instructions");

// The zero page of this CPU lies at logical $2000, not at $0000: offset $F8 is $20F8. The program
// relies on this when it clears $20FB with an absolute store and then uses $FA/$FB as a pointer.
inline uint16_t zp(uint8_t offset) { return static_cast<uint16_t>(0x2000 | offset); }

// A store that stalled (a VDC port) lets the CPU see the lines again after
// the stall.
inline void store(CpuState* cpu, uint16_t logical, uint8_t value) {
  // A stall shows as a change in insn_cycles across the write. Without one, the sample scsi_op
  // took at the start of the instruction stands.
  const int32_t before = cpu->insn_cycles;
  cpu_write(cpu, logical, value);
  if (cpu->insn_cycles != before) {
    cpu->sbios_irq_sample = cpu->irq_request;
    cpu->sbios_irq_sampled = 1;
  }
}

// Wraps from $00 to $FF and sets N and Z from the result but leaves carry alone, as DEC, DEX and
// DEY do. The delay loops branch on that Z.
inline uint8_t decrement(CpuState* cpu, uint8_t v) {
  v = static_cast<uint8_t>(v - 1);
  cpu_set_nz(cpu, v);
  return v;
}

inline uint8_t increment(CpuState* cpu, uint8_t v) {
  v = static_cast<uint8_t>(v + 1);
  cpu_set_nz(cpu, v);
  return v;
}

}  // namespace

// Stores only a pointer. The array it points to has static storage, so it stays valid for the
// whole run.
const BiosAliasList sbios_scsi_aliases = {kScsiAliases.data()};

void scsi_op(Console* console) {
  CpuState* cpu = &console->cpu;
  // The lines are sampled at the start of every instruction.
  cpu->sbios_irq_sample = cpu->irq_request;
  cpu->sbios_irq_sampled = 1;
  const uint16_t pc = cpu->pc;
  // The range test guards the lookup, because pc is guest state and can hold any value. $EB76
  // passes the test and still gives -1, being the gap between two instructions.
  const int index = (pc >= kScsiFirst && pc <= kScsiLast) ? kScsiIndex[pc - kScsiFirst] : -1;
  if (index < 0) {
    // Only a guest jump into the middle of an instruction gets here.
    cpu->sbios_irq_sampled = 0;
    sbios_missing_routine(console);
    return;
  }
  const ScsiInsn& in = kScsiProgram[index];
  const ScsiOpInfo& info = kScsiOps[in.op];
  // The fall-through address. Calls use it as their return address before they replace it; jumps,
  // returns and taken branches only replace it.
  uint16_t next = static_cast<uint16_t>(pc + info.length);
  int32_t cycles = info.cycles;
  // Starts at zero and goes to cpu_sbc by pointer for any extra cycles of decimal mode. Other
  // operations leave it at zero.
  int32_t decimal_extra = 0;
  switch (in.op) {
    case kLdaImm: cpu->a = in.imm; cpu_set_nz(cpu, cpu->a); break;
    case kLdxImm: cpu->x = in.imm; cpu_set_nz(cpu, cpu->x); break;
    case kLdyImm: cpu->y = in.imm; cpu_set_nz(cpu, cpu->y); break;
    case kLdaAbs: cpu->a = cpu_read(cpu, in.operand); cpu_set_nz(cpu, cpu->a); break;
    case kLdxAbs: cpu->x = cpu_read(cpu, in.operand); cpu_set_nz(cpu, cpu->x); break;
    case kLdaZp: cpu->a = cpu_read(cpu, zp(in.imm)); cpu_set_nz(cpu, cpu->a); break;
    case kLdaAbsX:
      // At $E982 this reads the command byte that X selects from $224C on. X is raised right after
      // the load, so each pass sends the next byte to $1801.
      cpu->a = cpu_read(cpu, cpu_add_x(cpu, in.operand));
      cpu_set_nz(cpu, cpu->a);
      break;
    case kStaAbs: store(cpu, in.operand, cpu->a); break;
    case kStaZp: store(cpu, zp(in.imm), cpu->a); break;
    // Leaves the flags as they are, as STZ does; going through A would lose both A and the flags.
    case kStzAbs: store(cpu, in.operand, 0); break;
    case kOraAbs: cpu->a |= cpu_read(cpu, in.operand); cpu_set_nz(cpu, cpu->a); break;
    case kOraZp: cpu->a |= cpu_read(cpu, zp(in.imm)); cpu_set_nz(cpu, cpu->a); break;
    // The timeout of scsi_sent rests on this. X holds an earlier value of $2241, and A becomes X -
    // $2241 - 1. While $2241 is unchanged, 0 - 1 = $FF, which is at least 2, so the loop polls
    // again. Once $2241 has fallen by 1 or 2, A is 0 or 1 and the loop ends with 1 in $229B, upon
    // which scsi_status resets the bus and returns 6.
    case kSbcAbs: cpu_sbc(cpu, cpu_read(cpu, in.operand), &decimal_extra); break;
    // The second subtraction of scsi_read_vram, with operand 0, exists only to take the borrow
    // into the high byte: $0100 - 2 gives $FE with a borrow, then $01 - 0 - 1 = $00.
    case kSbcImm: cpu_sbc(cpu, in.imm, &decimal_extra); break;
    case kAndImm: cpu->a &= in.imm; cpu_set_nz(cpu, cpu->a); break;
    case kEorImm: cpu->a ^= in.imm; cpu_set_nz(cpu, cpu->a); break;
    case kCmpImm: cpu_compare(cpu, cpu->a, in.imm); break;
    // A itself is not changed, only tested. N and V come from the immediate, Z from the masked
    // value: with A = $C8 and mask $40 the result is $40, so the BNE at $E9C8 is taken.
    case kBitImm: cpu_set_nvz(cpu, in.imm, static_cast<uint8_t>(cpu->a & in.imm)); break;
    case kIncZp: store(cpu, zp(in.imm), increment(cpu, cpu_read(cpu, zp(in.imm)))); break;
    // The slow reads count down in two bytes: when the low byte is 0 the high byte is lowered
    // first, so $0100 becomes $00FF. They test for zero only after a byte, so a starting count of
    // 0 wraps to $FFFF and means 65,536 bytes, unless $D8 ends the read sooner.
    case kDecZp: store(cpu, zp(in.imm), decrement(cpu, cpu_read(cpu, zp(in.imm)))); break;
    // The pointer stores carry CD data: they record where each byte came from.
    case kStaInd: sbios_store_cd_byte(console, cpu_read_zp_pointer(cpu, in.imm), cpu->a); break;
    case kStaIndY:
      // The sum is cut to 16 bits, so an index that runs past $FFFF wraps to the start of the
      // address space.
      sbios_store_cd_byte(console, static_cast<uint16_t>(cpu_read_zp_pointer(cpu, in.imm) + cpu->y), cpu->a);
      break;
    // The table holds 0 cycles for this operation and the next because the helper charges them
    // itself; a cost in the table would be counted twice.
    case kTsbAbs: sbios_tsb_trb(console, in.operand, 1); break;
    case kTrbAbs: sbios_tsb_trb(console, in.operand, 0); break;
    // Tests memory against the mask without touching A, so the wait loops on $1800 keep A intact.
    case kTstAbs: cpu_tst(cpu, in.imm, cpu_read(cpu, in.operand)); break;
    case kJsr:
    case kBsr:
      // The return address must be passed before next is overwritten with the target.
      sbios_jsr(console, in.operand, next);
      next = in.operand;
      break;
    case kRts:
      sbios_rts(console);
      // The return address comes off the guest stack, so it may lead to a caller outside this
      // program. Copying it into next keeps the common assignment at the end from undoing the
      // return.
      next = cpu->pc;
      break;
    case kBra: next = in.operand; break;
    case kBeq:
    case kBne:
    case kBcs:
    case kBcc: {
      // The flags are those the guest holds now, so an interrupt taken between a compare and its
      // branch must have restored them.
      const bool taken = in.op == kBeq   ? (cpu->p & kFlagZ) != 0
                         : in.op == kBne ? (cpu->p & kFlagZ) == 0
                         : in.op == kBcs ? (cpu->p & kFlagC) != 0
                                         : (cpu->p & kFlagC) == 0;
      if (taken) {
        next = in.operand;
        // A taken branch costs 4 cycles in place of the table's 2, not on top of them.
        cycles = 4;
      }
      break;
    }
    case kNop: break;
    case kSec: cpu->p |= kFlagC; break;
    case kTxa: cpu->a = cpu->x; cpu_set_nz(cpu, cpu->a); break;
    case kInx: cpu->x = increment(cpu, cpu->x); break;
    case kDex: cpu->x = decrement(cpu, cpu->x); break;
    case kIny: cpu->y = increment(cpu, cpu->y); break;
    case kDey: cpu->y = decrement(cpu, cpu->y); break;
    case kIncA: cpu->a = increment(cpu, cpu->a); break;
    case kDecA: cpu->a = decrement(cpu, cpu->a); break;
    // Unlike LDX with 0, this sets no flags, which is why it is an operation of its own; the same
    // holds for kCly.
    case kClx: cpu->x = 0; break;
    case kCly: cpu->y = 0; break;
    default: break;
  }
  // The instruction's cycles, after its accesses: the hardware sees them at once.
  cpu_charge_now(cpu, cycles + decimal_extra);
  // Set last and for every operation, so the next machine step finds the following instruction
  // here.
  cpu->pc = next;
}
