// Where the synthetic BIOS keeps its state in work RAM: the zero page
// $2000-$20FF (4-cycle accesses) and $2200-$2615; $2100-$21FF is the stack.
// Logical addresses with bank $F8 at MPR1. Each module documents the exact
// use of its own bytes.
#pragma once
#include <cstdint>

constexpr uint16_t kBiosPsgReentry = 0x20E6;       // irq_timer's guard around the sound tick
constexpr uint16_t kBiosPsgStatus = 0x20E7;        // bit 7 stopped, bit 0 driven from vertical blank
constexpr uint16_t kBiosZpPointers = 0x20E8;       // track pointer $20E8/9, work pointer $20EA/B
constexpr uint16_t kBiosZpScratch = 0x20EC;        // $20EC-$20F1; 24-bit big-endian value at $20EC-$20EE
constexpr uint16_t kBiosCdIrqCauses = 0x20F2;
constexpr uint16_t kBiosCrLow = 0x20F3;            // VDC control register shadows
constexpr uint16_t kBiosCrHigh = 0x20F4;
constexpr uint16_t kBiosIrqFlags = 0x20F5;
constexpr uint16_t kBiosVdcStatus = 0x20F6;
constexpr uint16_t kBiosVdcSelect = 0x20F7;
constexpr uint16_t kBiosArgs = 0x20F8;             // $20F8-$20FF, the routines' argument bytes
constexpr uint16_t kBiosUserVectors = 0x2200;      // six words: IRQ2, IRQ1, timer, NMI, VSYNC, RCR
constexpr uint16_t kBiosScrollShadows = 0x220C;    // $220C-$2213
constexpr uint16_t kBiosSatbAddress = 0x2214;      // word
constexpr uint16_t kBiosSpriteCount = 0x2216;
constexpr uint16_t kBiosSpriteWords = 0x2217;      // $2217-$221E
constexpr uint16_t kBiosColorRequest = 0x221F;     // command descriptors follow at $2222 and $2225
constexpr uint16_t kBiosPadMask = 0x2227;
constexpr uint16_t kBiosPadHeld = 0x2228;          // five bytes each
constexpr uint16_t kBiosPadPressed = 0x222D;
constexpr uint16_t kBiosPadPrevious = 0x2232;
constexpr uint16_t kBiosFrameCount = 0x2241;
constexpr uint16_t kBiosMwr = 0x2242;
constexpr uint16_t kBiosDmaControl = 0x2243;
constexpr uint16_t kBiosRandomSeed = 0x2249;       // $2249-$224B
constexpr uint16_t kBiosScsiCommand = 0x224C;      // $224C-$2255
constexpr uint16_t kBiosCdResult = 0x2256;         // $2256-$225F
constexpr uint16_t kBiosCdArgSave = 0x2260;        // $2260-$2267
constexpr uint16_t kBiosCdBankSave = 0x2268;
constexpr uint16_t kBiosCdTrack = 0x2269;
constexpr uint16_t kBiosCdTrackRange = 0x226A;     // first, last
constexpr uint16_t kBiosCdLeadOut = 0x226C;        // BCD minute, second, frame
constexpr uint16_t kBiosCdPlayEnd = 0x226F;        // $226F-$2271
constexpr uint16_t kBiosCdVramFlag = 0x2272;
constexpr uint16_t kBiosCdBaseSelect = 0x2273;
constexpr uint16_t kBiosCdBases = 0x2274;          // two 3-byte big-endian sectors
constexpr uint16_t kBiosCdSense = 0x227C;          // sense code, sense key
constexpr uint16_t kBiosCdSectorCount = 0x2280;    // count; whole-sector flag at $2281
constexpr uint16_t kBiosSoftResetVector = 0x2284;  // word
constexpr uint16_t kBiosColorStub = 0x2286;
constexpr uint16_t kBiosMprStub = 0x228E;          // $228E-$2290
constexpr uint16_t kBiosCdCommandSave = 0x2291;    // $2291-$229A
constexpr uint16_t kBiosAdpcmWork = 0x229D;        // $229D-$22AA
constexpr uint16_t kBiosBramCount = 0x22B3;        // word
constexpr uint16_t kBiosMprSave = 0x22B5;          // $22B5-$22BC
constexpr uint16_t kBiosPsgControl = 0x22D0;       // $22D0-$22ED
constexpr uint16_t kBiosPsgMusicArrays = 0x22EE;   // $22EE-$248A
constexpr uint16_t kBiosPsgEffectArrays = 0x248B;  // $248B-$2615
