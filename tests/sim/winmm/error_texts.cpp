// The error texts of the simulated winmm.dll: midiInGetErrorText and
// midiOutGetErrorText in the thread's UI language (Japanese for 0x411,
// English otherwise), cut to the caller's buffer and always terminated, as
// the system's own functions behave.
#define _WINMM_
#include <windows.h>
#include <mmsystem.h>

#include "tests/sim/winmm/midi_sim.h"

// Error codes are looked up in one bilingual table, and the text found is copied into the caller's
// buffer as UTF-16 or ANSI. The four exported functions are thin wrappers: the W pair goes through
// ErrorTextW and the A pair through ErrorTextA, and input and output share the same texts. Both
// workers ask JapaneseUi for the language and MidiErrorText for the string, and differ in how they
// cut it without splitting a character. The table is constant and nothing else is kept between
// calls.
struct ErrorText {
    unsigned code;
    const wchar_t* english;
    const wchar_t* japanese;
};

// The codes run from 0 to 21 and from 64 to 71. A code in the gap, such as 22, has no entry and
// ends as MMSYSERR_BADERRNUM.
static const ErrorText Texts[] = {
    {0, L"The specified command was carried out.", L"指定されたコマンドは正常に実行されました。"},
    {1, L"An unspecified error occurred.", L"原因不明のエラーが発生しました。"},
    {2, L"The given device identifier is out of range.", L"指定されたデバイス識別子は範囲外です。"},
    {3, L"The driver could not be enabled.", L"ドライバーを有効にできませんでした。"},
    {4, L"The device is already in use. Wait until it is free, then try again.",
     L"指定されたデバイスはすでに使用されています。デバイスが解放されるまで待ってから、もう一度実行してください。"},
    {5, L"The device handle is not valid.", L"指定されたデバイス ハンドルは無効です。"},
    {6, L"No driver for this device is installed on the system.",
     L"このデバイスのドライバーはシステムにインストールされていません。"},
    {7, L"There is not enough memory for this task. Close one or more programs to free memory, then try again.",
     L"この処理に必要なメモリが不足しています。いくつかのプログラムを終了してメモリを空けてから、もう一度実行してくださ"
     L"い。"},
    {8, L"The function is not supported by this device.", L"この機能はこのデバイスではサポートされていません。"},
    {9, L"The error number is not defined on this system.", L"このエラー番号はシステムで定義されていません。"},
    {10, L"A flag passed to a system function is not valid.", L"システム関数に渡されたフラグが無効です。"},
    {11, L"A parameter passed to a system function is not valid.", L"システム関数に渡されたパラメーターが無効です。"},
    {12, L"The handle is in use by another thread.", L"このハンドルは別のスレッドで使用中です。"},
    {13, L"The alias was not found.", L"指定されたエイリアスが見つかりません。"},
    {14, L"The registry database is damaged.", L"レジストリ データベースが壊れています。"},
    {15, L"The registry key was not found.", L"指定されたレジストリ キーが見つかりません。"},
    {16, L"The registry database could not be read.", L"レジストリ データベースを読み取れませんでした。"},
    {17, L"The registry database could not be written.", L"レジストリ データベースに書き込めませんでした。"},
    {18, L"The registry entry could not be deleted.", L"レジストリのエントリを削除できませんでした。"},
    {19, L"The registry value was not found.", L"指定されたレジストリ値が見つかりません。"},
    {20, L"The driver does not call back.", L"ドライバーはコールバックを呼び出しません。"},
    {21, L"More data is waiting.", L"まだデータが残っています。"},
    {64, L"The header has not been prepared. Prepare it, then try again.",
     L"ヘッダーが準備されていません。ヘッダーを準備してから、もう一度実行してください。"},
    {65, L"The MIDI device is still playing. Reset it, or wait until the data has been played.",
     L"MIDI デバイスはまだ再生中です。デバイスをリセットするか、データの再生が終わるまで待ってください。"},
    {66, L"No MIDI map was found. The MIDI setup may be damaged or missing.",
     L"MIDI マップが見つかりません。MIDI のセットアップが壊れているか、見つからない可能性があります。"},
    {67, L"The port is busy sending data. Wait until it is done, then try again.",
     L"ポートはデータを送信中です。送信が終わるまで待ってから、もう一度実行してください。"},
    {68, L"The MIDI setup refers to a device that is not installed. Check the MIDI settings.",
     L"MIDI のセットアップが、インストールされていないデバイスを参照しています。MIDI の設定を確認してください。"},
    {69, L"The MIDI setup is damaged.", L"MIDI のセットアップが壊れています。"},
    {70, L"The operation is not supported in the mode the device was opened in.",
     L"この操作は、デバイスを開いたモードではサポートされていません。"},
    {71, L"The callback asked to stop this operation.", L"コールバックがこの操作の中止を求めました。"},
};

// Returns a string literal that the caller must not free, or null for a code without an entry.
const wchar_t* MidiErrorText(unsigned code, bool japanese)
{
    for (const ErrorText& text : Texts) {
        if (text.code == code)
            return japanese ? text.japanese : text.english;
    }
    return nullptr;
}

static bool JapaneseUi()
{
    return GetThreadUILanguage() == MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN);
}

static MMRESULT ErrorTextW(MMRESULT code, LPWSTR buffer, UINT size)
{
    // This comes before the size check, so a null buffer is refused even with size 0.
    if (buffer == nullptr)
        return MMSYSERR_INVALPARAM;
    // With no room even for a terminator nothing is written, and the code is not looked up: an
    // unknown code succeeds here too.
    if (size == 0)
        return MMSYSERR_NOERROR;
    // Set before the lookup, so that an unknown code leaves an empty string behind.
    buffer[0] = 0;
    const wchar_t* text = MidiErrorText(code, JapaneseUi());
    if (text == nullptr)
        return MMSYSERR_BADERRNUM;
    UINT length = 0;
    // The + 1 keeps room for the terminator: with size 10 at most 9 units are taken.
    while (text[length] != 0 && length + 1 < size)
        length++;
    // Only a cut text can end in half a surrogate pair; the half is then dropped as well.
    if (length > 0 && text[length] != 0 && IS_HIGH_SURROGATE(text[length - 1]))
        length--;
    for (UINT i = 0; i < length; i++)
        buffer[i] = text[i];
    buffer[length] = 0;
    return MMSYSERR_NOERROR;
}

// The 8-bit texts come from the same table through the ANSI code page, cut
// on a character boundary.
static MMRESULT ErrorTextA(MMRESULT code, LPSTR buffer, UINT size)
{
    if (buffer == nullptr)
        return MMSYSERR_INVALPARAM;
    if (size == 0)
        return MMSYSERR_NOERROR;
    buffer[0] = 0;
    const wchar_t* text = MidiErrorText(code, JapaneseUi());
    if (text == nullptr)
        return MMSYSERR_BADERRNUM;
    char full[512];
    // The length -1 makes the conversion include the terminator in its count. A text that does not
    // fit in `full` makes it return 0, and the caller gets the empty string set above.
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, full, sizeof full, nullptr, nullptr);
    if (length <= 0)
        return MMSYSERR_NOERROR;
    length--;  // the terminator
    UINT kept = 0;
    while (kept < static_cast<UINT>(length)) {
        // Walks whole characters from the start, since a trail byte cannot be told from a single
        // byte by its value alone. With size 4 and two double-byte characters, the first fits (0 +
        // 2 + 1 = 3), the second does not (2 + 2 + 1 = 5), and 2 bytes are kept.
        UINT step = IsDBCSLeadByte(static_cast<BYTE>(full[kept])) ? 2 : 1;
        if (kept + step + 1 > size)
            break;
        kept += step;
    }
    memcpy(buffer, full, kept);
    buffer[kept] = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInGetErrorTextW(MMRESULT code, LPWSTR buffer, UINT size)
{
    return ErrorTextW(code, buffer, size);
}

MMRESULT WINAPI midiInGetErrorTextA(MMRESULT code, LPSTR buffer, UINT size)
{
    return ErrorTextA(code, buffer, size);
}

MMRESULT WINAPI midiOutGetErrorTextW(MMRESULT code, LPWSTR buffer, UINT size)
{
    return ErrorTextW(code, buffer, size);
}

MMRESULT WINAPI midiOutGetErrorTextA(MMRESULT code, LPSTR buffer, UINT size)
{
    return ErrorTextA(code, buffer, size);
}
