// The message table's operations: clearing, the factory mapping, pending edits
// and what EffectiveEntry shows of them.
#include <gtest/gtest.h>

#include "mapping/message_table.h"
#include "tests/factory_mapping.h"
#include "ui/settings_dialog.h"

namespace {

// The expected factory state of one entry: the key from the shared FactoryKey helper, with
// polarity 0 throughout.
MappingEntry FactoryEntry(int32_t index)
{
    return {FactoryKey(index), 0};
}

void ExpectEntry(MappingEntry actual, MappingEntry expected, int32_t index)
{
    EXPECT_EQ(actual.key, expected.key) << "entry " << index;
    EXPECT_EQ(actual.polarity, expected.polarity) << "entry " << index;
}

// Checks the pending slots directly and through EffectiveEntry, which must fall back to the
// committed entry for every index. Only the key of a slot is compared, because the key alone tells
// whether there is an edit.
void ExpectNoPendingEdit()
{
    for (int32_t index = 0; index < MessageCount; index++) {
        EXPECT_EQ(PendingTable[index].key, NoPendingEdit) << "entry " << index;
        ExpectEntry(EffectiveEntry(index), ReadMappingEntry(index), index);
    }
}

class MessageTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Leftovers of an earlier test must not survive the clear.
        for (int32_t index = 0; index < MessageCount; index++) {
            // The keys start at 1000 and the polarity is 1, so no entry looks cleared before the
            // clear has run.
            WriteMappingEntry(index, {index + 1000, 1});
            SetPendingEdit(index, 77, 1);
        }
        ClearMappingTables();
    }
};

TEST_F(MessageTableTest, ClearEmptiesBothTables)
{
    for (int32_t index = 0; index < MessageCount; index++) {
        ExpectEntry(ReadMappingEntry(index), {0, 0}, index);
    }
    // An empty pending slot holds NoPendingEdit and not 0, because key 0 is a real edit that
    // removes an assignment.
    ExpectNoPendingEdit();
}

TEST_F(MessageTableTest, FactoryMappingDrivesShiftDigitsAndLetters)
{
    // Starts from another value, so that the 64 checked below must have been set by
    // ApplyFactoryMapping.
    SelectedMessage = 0;
    ApplyFactoryMapping();
    for (int32_t index = 0; index < MessageCount; index++) {
        ExpectEntry(ReadMappingEntry(index), FactoryEntry(index), index);
    }
    // Literal values, independent of FactoryKey. Digits map straight, since note 48 is '0' in
    // ASCII; letters are shifted by 7, so note 58 gives 65, 'A', and note 83 gives 90, 'Z'.
    EXPECT_EQ(ReadMappingEntry(128 + 48).key, '0');
    EXPECT_EQ(ReadMappingEntry(128 + 57).key, '9');
    EXPECT_EQ(ReadMappingEntry(128 + 58).key, 'A');
    EXPECT_EQ(ReadMappingEntry(128 + 83).key, 'Z');
    EXPECT_EQ(SelectedMessage, 64);
    ExpectNoPendingEdit();
}

TEST_F(MessageTableTest, CommitReplacesEditedEntriesOnly)
{
    ApplyFactoryMapping();
    SetPendingEdit(64, 0, 1);        // key 0 is a real edit: it removes Shift
    SetPendingEdit(3, 3, 0);         // Ctrl + Break on controller 3
    SetPendingEdit(128 + 60, 1, 1);  // left button, inverted, on note 60
    SetPendingEdit(255, 0x7C, 0);
    ExpectEntry(EffectiveEntry(64), {0, 1}, 64);
    ExpectEntry(ReadMappingEntry(64), {16, 0}, 64);  // the decoder still sees Shift

    CommitPendingEdits();

    // Goes through the whole table, so that a commit writing to an entry without an edit is caught
    // too.
    for (int32_t index = 0; index < MessageCount; index++) {
        MappingEntry expected = FactoryEntry(index);
        if (index == 64) {
            expected = {0, 1};  // no assignment, polarity kept
        } else if (index == 3) {
            expected = {3, 0};
        } else if (index == 128 + 60) {
            expected = {1, 1};
        } else if (index == 255) {
            expected = {0x7C, 0};
        }
        ExpectEntry(ReadMappingEntry(index), expected, index);
    }
    // A commit also empties the pending slots. Otherwise a later commit would write the same edits
    // again over newer entries.
    ExpectNoPendingEdit();
}

TEST_F(MessageTableTest, DiscardLeavesTheMappingExactlyAsItWas)
{
    ApplyFactoryMapping();
    // Key 0 is among the discarded edits, so a discard that treated it as an empty slot would be
    // noticed.
    SetPendingEdit(64, 0, 0);
    SetPendingEdit(0, 65, 1);
    SetPendingEdit(128 + 48, 90, 1);

    DiscardPendingEdits();

    for (int32_t index = 0; index < MessageCount; index++) {
        ExpectEntry(ReadMappingEntry(index), FactoryEntry(index), index);
    }
    ExpectNoPendingEdit();
    // A commit after the discard has nothing left to commit.
    CommitPendingEdits();
    for (int32_t index = 0; index < MessageCount; index++) {
        ExpectEntry(ReadMappingEntry(index), FactoryEntry(index), index);
    }
}

TEST_F(MessageTableTest, TwoEditsOfOneEntryCommitTheSecond)
{
    // There is one pending slot for each entry. The second edit replaces key and polarity
    // together, so the polarity 1 of the first does not survive.
    SetPendingEdit(20, 65, 1);
    SetPendingEdit(20, 66, 0);
    ExpectEntry(EffectiveEntry(20), {66, 0}, 20);
    CommitPendingEdits();
    ExpectEntry(ReadMappingEntry(20), {66, 0}, 20);
}

TEST_F(MessageTableTest, EffectiveEntryTakesBothFieldsFromOneTable)
{
    WriteMappingEntry(10, {65, 1});
    WriteMappingEntry(11, {66, 0});
    SetPendingEdit(11, 0, 1);
    ExpectEntry(EffectiveEntry(10), {65, 1}, 10);  // no edit: the committed entry
    ExpectEntry(EffectiveEntry(11), {0, 1}, 11);   // edit: both pending fields

    // A key of -1 is no edit, whatever polarity comes with it.
    SetPendingEdit(10, NoPendingEdit, 0);
    ExpectEntry(EffectiveEntry(10), {65, 1}, 10);
    // Writing NoPendingEdit withdraws the earlier edit {0, 1}, and entry 11 shows its committed
    // {66, 0} again.
    SetPendingEdit(11, NoPendingEdit, 0);
    ExpectEntry(EffectiveEntry(11), {66, 0}, 11);
    CommitPendingEdits();
    ExpectEntry(ReadMappingEntry(10), {65, 1}, 10);
    ExpectEntry(ReadMappingEntry(11), {66, 0}, 11);
}

TEST_F(MessageTableTest, ValuesAreNotRangeChecked)
{
    // The table stores what it is given. Key -5 is an edit like any other, since only -1 marks an
    // empty slot.
    SetPendingEdit(5, 0x1234, 7);
    SetPendingEdit(6, -5, -1);
    CommitPendingEdits();
    ExpectEntry(ReadMappingEntry(5), {0x1234, 7}, 5);
    ExpectEntry(ReadMappingEntry(6), {-5, -1}, 6);
}

TEST_F(MessageTableTest, IndexesOutsideTheTableAreIgnored)
{
    // Takes the nearest index on each side of 0..255 and two far ones. Writes are dropped and
    // reads give {0, 0}.
    for (int32_t index : {-1, 256, 1000, INT32_MIN}) {
        SetPendingEdit(index, 65, 1);
        WriteMappingEntry(index, {65, 1});
        ExpectEntry(ReadMappingEntry(index), {0, 0}, index);
        ExpectEntry(EffectiveEntry(index), {0, 0}, index);
    }
    // Makes sure that no write was wrapped into the table, such as index 256 landing on entry 0.
    for (int32_t index = 0; index < MessageCount; index++) {
        ExpectEntry(ReadMappingEntry(index), {0, 0}, index);
    }
    ExpectNoPendingEdit();
}

}  // namespace
