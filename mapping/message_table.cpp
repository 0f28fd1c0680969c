// The committed mapping that the decoder reads for every MIDI message, and the
// pending edits of the settings dialog that replace committed entries on OK.
// Only the UI thread writes either table; the MIDI callback threads read
// MappingTable at any time, which is why its fields are atomic and why an
// entry's key is always written before its polarity.
#include "mapping/message_table.h"

#include "ui/settings_dialog.h"

SharedMappingEntry MappingTable[MessageCount];
MappingEntry PendingTable[MessageCount];

static bool IsMessageIndex(int32_t index)
{
    return index >= 0 && index < MessageCount;
}

void ClearMappingTables()
{
    for (int index = 0; index < MessageCount; index++) {
        MappingTable[index].key.store(0, std::memory_order_relaxed);
        MappingTable[index].polarity.store(0, std::memory_order_relaxed);
        PendingTable[index].key = NoPendingEdit;
    }
}

void ApplyFactoryMapping()
{
    // Hold 1 (the sustain pedal) is Shift; notes 48..57 type the digits and
    // notes 58..83 the letters A..Z (virtual-key codes 48..57 and 65..90).
    WriteMappingEntry(64, {16, 0});
    for (int32_t note = 48; note <= 57; note++) {
        WriteMappingEntry(128 + note, {note, 0});
    }
    for (int32_t note = 58; note <= 83; note++) {
        WriteMappingEntry(128 + note, {note + 7, 0});
    }
    SelectedMessage = 64;
}

MappingEntry EffectiveEntry(int32_t index)
{
    if (!IsMessageIndex(index)) {
        return {0, 0};
    }
    if (PendingTable[index].key != NoPendingEdit) {
        return PendingTable[index];
    }
    return ReadMappingEntry(index);
}

void SetPendingEdit(int32_t index, int32_t key, int32_t polarity)
{
    if (!IsMessageIndex(index)) {
        return;
    }
    PendingTable[index].key = key;
    PendingTable[index].polarity = polarity;
}

void CommitPendingEdits()
{
    for (int index = 0; index < MessageCount; index++) {
        if (PendingTable[index].key != NoPendingEdit) {
            WriteMappingEntry(index, PendingTable[index]);
            PendingTable[index].key = NoPendingEdit;
        }
    }
}

void DiscardPendingEdits()
{
    for (int index = 0; index < MessageCount; index++) {
        PendingTable[index].key = NoPendingEdit;
    }
}

MappingEntry ReadMappingEntry(int32_t index)
{
    if (!IsMessageIndex(index)) {
        return {0, 0};
    }
    return {MappingTable[index].key.load(std::memory_order_relaxed),
            MappingTable[index].polarity.load(std::memory_order_relaxed)};
}

void WriteMappingEntry(int32_t index, MappingEntry entry)
{
    if (!IsMessageIndex(index)) {
        return;
    }
    // Key before polarity: a message decoded in between meets at worst the new
    // key with the old polarity, for that one message.
    MappingTable[index].key.store(entry.key, std::memory_order_relaxed);
    MappingTable[index].polarity.store(entry.polarity, std::memory_order_relaxed);
}
