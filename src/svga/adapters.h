// What the graphics library knows of each adapter kind (internal): one
// descriptor per kind, in one table (detect.cpp), indexed by VideoAdapter.
#ifndef VUEPAK_SVGA_ADAPTERS_H
#define VUEPAK_SVGA_ADAPTERS_H

#include <stdint.h>

#include "svga/svga.h"

// How an adapter sets one of its modes.
enum : uint8_t {
    CALL_MODE,  // INT 10h AH=00h, AL = number
    CALL_VESA,  // VESA mode number through AX=4F01h / 4F02h
    CALL_0070,  // INT 10h AX=0070h, BL = number
    CALL_6F05   // INT 10h AX=6F05h, BL = number
};

struct ModeCall {
    uint8_t how;
    uint16_t number;
    int16_t width;  // 0: the index's own width
};

// A probe looks for its kind's chip. It returns the kind it recognised (one
// probe may tell apart variants that follow its own kind in the table) or
// ADAPTER_NONE, and may set the memory found (256 KB when it says nothing).
typedef VideoAdapter (*AdapterProbe)(int16_t* memory_kb);

enum : uint8_t {
    // Mode rank of a kind with no mode row: the mode set-ups have no BIOS
    // call for it.
    NO_MODE_ROW = 0xFF
};

struct AdapterDescriptor {
    VideoAdapter kind;   // its own index in the table
    AdapterProbe probe;  // null: found by the probe of an earlier kind
    BankRoutine bank_routine;
    int16_t granularity_kb;  // the window step of its bank routine
    // The mode set-ups' order of the rows: when the Everex BIOS was found
    // beside another kind, the row of the lower rank is used.
    uint8_t mode_rank;
    ModeCall modes[4];  // mode indexes 1 to 4
};

extern const AdapterDescriptor ADAPTER_TABLE[ADAPTER_KINDS];

#endif
