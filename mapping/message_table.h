// The message table: for each of the 256 kinds of MIDI message (128 controllers,
// 128 notes) the key or mouse button it drives and its switch polarity.
// MappingTable is read by the MIDI callback threads while the UI thread may be
// committing edits, so each of its fields is a relaxed atomic 32-bit value.
#pragma once

#include <atomic>
#include <cstdint>

const int MessageCount = 256;
const int NoPendingEdit = -1;

struct MappingEntry {
    int32_t key;
    int32_t polarity;
};

struct SharedMappingEntry {
    std::atomic<int32_t> key;
    std::atomic<int32_t> polarity;
};

extern SharedMappingEntry MappingTable[MessageCount];
extern MappingEntry PendingTable[MessageCount];

void ClearMappingTables();
void ApplyFactoryMapping();
MappingEntry EffectiveEntry(int32_t index);
void SetPendingEdit(int32_t index, int32_t key, int32_t polarity);
void CommitPendingEdits();
void DiscardPendingEdits();

// Plain reads and writes of the committed table, one field at a time.
MappingEntry ReadMappingEntry(int32_t index);
void WriteMappingEntry(int32_t index, MappingEntry entry);
