// The program's own texts; see program_texts.h.
#include "tests/bench/program_texts.h"

const wchar_t* const ProgramCaption = ProgramTitle;
const wchar_t* const SettingsCaption = L"Virel の設定";
const wchar_t* const KeyChangeCaption = L"キーの変更";
const wchar_t* const DeviceErrorText =
    L"MIDI IN デバイスを設定できませんでした。\n"
    L"デバイスが存在しないか、他のアプリケーションがすでに使用している可能性があります。";
const wchar_t* const SaveFailedText =
    L"設定を保存できませんでした。\n"
    L"Virel.dat が読み取り専用になっているか、フォルダーへの書き込みが許可されていない可能性があります。";
const wchar_t* const SettingsKeptText = L"起動時に Virel.dat を読み取れなかったため、設定を保存しませんでした。";
const wchar_t* const SettingsUnreadableText =
    L"Virel.dat を読み取れませんでした。初期設定の割り当てで起動します。終了しても Virel.dat は書き換えません。";
const wchar_t* const ProbeRunningText = L"メッセージを調べます。\nMIDI メッセージを送ってください。";
