// The guest's I/O page: bank $FF, seen at logical $0000-$1FFF while MPR0
// maps it. Each chip answers in a block of $400 bytes picked by bits 10-12;
// the ports below are the logical addresses guest code (and the synthetic
// BIOS) uses. The VDC's control and DMA-control register bits are here too,
// since both the VDC and the BIOS routines that set them speak of them.
#pragma once
#include <cstdint>

// Blocks: offset & kIoBlockMask.
constexpr uint32_t kIoBlockMask = 0x1C00;
constexpr uint32_t kIoVdcBlock = 0x0000;
constexpr uint32_t kIoVceBlock = 0x0400;
constexpr uint32_t kIoPsgBlock = 0x0800;
constexpr uint32_t kIoTimerBlock = 0x0C00;
constexpr uint32_t kIoPadBlock = 0x1000;
constexpr uint32_t kIoIrqBlock = 0x1400;
constexpr uint32_t kIoCdBlock = 0x1800;

// VDC: register select (write) / status (read), then the data word.
constexpr uint16_t kIoVdcSelect = 0x0000;
constexpr uint16_t kIoVdcDataLow = 0x0002;
constexpr uint16_t kIoVdcDataHigh = 0x0003;

// VCE.
constexpr uint16_t kIoVceControl = 0x0400;
constexpr uint16_t kIoVceAddressLow = 0x0402;
constexpr uint16_t kIoVceAddressHigh = 0x0403;
constexpr uint16_t kIoVceDataLow = 0x0404;
constexpr uint16_t kIoVceDataHigh = 0x0405;

// PSG.
constexpr uint16_t kIoPsgSelect = 0x0800;
constexpr uint16_t kIoPsgMainBalance = 0x0801;
constexpr uint16_t kIoPsgPeriodLow = 0x0802;
constexpr uint16_t kIoPsgPeriodHigh = 0x0803;
constexpr uint16_t kIoPsgControl = 0x0804;
constexpr uint16_t kIoPsgBalance = 0x0805;
constexpr uint16_t kIoPsgWave = 0x0806;
constexpr uint16_t kIoPsgNoise = 0x0807;
constexpr uint16_t kIoPsgLfoFrequency = 0x0808;
constexpr uint16_t kIoPsgLfoControl = 0x0809;

// Timer, joypad, interrupt controller.
constexpr uint16_t kIoTimerReload = 0x0C00;
constexpr uint16_t kIoTimerControl = 0x0C01;
constexpr uint16_t kIoJoypad = 0x1000;
constexpr uint16_t kIoIrqDisable = 0x1402;
constexpr uint16_t kIoIrqStatus = 0x1403;  // a write acknowledges the timer

// CD unit and ADPCM.
constexpr uint16_t kIoCdSignals = 0x1800;
constexpr uint16_t kIoCdData = 0x1801;
constexpr uint16_t kIoCdIrqEnable = 0x1802;
constexpr uint16_t kIoCdIrqFlags = 0x1803;
constexpr uint16_t kIoCdSaveUnlock = 0x1807;
constexpr uint16_t kIoAdLatchLow = 0x1808;
constexpr uint16_t kIoAdLatchHigh = 0x1809;
constexpr uint16_t kIoAdData = 0x180A;
constexpr uint16_t kIoAdDma = 0x180B;
constexpr uint16_t kIoAdStatus = 0x180C;
constexpr uint16_t kIoAdControl = 0x180D;
constexpr uint16_t kIoAdRate = 0x180E;
constexpr uint16_t kIoCdFader = 0x180F;

// VDC control register (CR) bits.
constexpr uint16_t kVdcCrCollisionIrq = 0x0001;
constexpr uint16_t kVdcCrOverflowIrq = 0x0002;
constexpr uint16_t kVdcCrRasterIrq = 0x0004;
constexpr uint16_t kVdcCrVblankIrq = 0x0008;
constexpr uint16_t kVdcCrSprites = 0x0040;
constexpr uint16_t kVdcCrBackground = 0x0080;

// VDC DMA control register (DCR) bits.
constexpr uint16_t kVdcDcrSatDoneIrq = 0x0001;
constexpr uint16_t kVdcDcrVramDoneIrq = 0x0002;
constexpr uint16_t kVdcDcrSourceDown = 0x0004;
constexpr uint16_t kVdcDcrDestinationDown = 0x0008;
constexpr uint16_t kVdcDcrSatRepeat = 0x0010;
