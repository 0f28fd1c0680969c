// The run command's demonstration on a machine without MIDI hardware:
// Wine's Notepad and the real Virel.exe on the simulated devices (one MIDI
// IN, 「デモ キーボード」, and one MIDI OUT), a Virel.dat that adds a note for
// the space bar and one for Enter to the factory mapping, the settings
// dialog worked as a user would (note list shown, OK pressed), Notepad
// brought to the front, then a phrase played at a human pace. At the end it
// reads Notepad's text back and prints
//     demo: typed "<phrase>"; Notepad shows "<text>"
// and exits with 0 when the two are equal.
//
// Run it from the folder that holds the winmm simulator, with
// WINEDLLOVERRIDES=winmm=n,b and VIREL_EXE naming the Virel.exe to show:
//     virel_demo.exe [--frames DIR] [--pace MS] [--keep] FOLDER
// FOLDER (a Unix path) is made afresh for the demonstration: a copy of
// Virel.exe, the simulator beside it and Virel.dat. --frames leaves a
// picture of the screen at each step in DIR with frames.txt, one line per
// picture (file, then a tab, then what it shows), and the part of the screen
// worth showing on the first line. --keep leaves Notepad and Virel running.
// A tool of the repository, never shipped.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bench/notepad.h"
#include "tests/bench/program_texts.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/unix_command.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"
#include "tests/demo/tool/demo_script.h"

namespace {

const int OkButton = 1200;
const DWORD StepTimeoutMs = 20000;

struct Options {
    std::string folder;
    std::string frames;
    int paceMs = 150;
    bool keep = false;
};

std::string FramesLog;
int FrameCount = 0;
RECT FrameArea = {};

bool Fail(const char* what)
{
    fprintf(stderr, "demo: %s\n", what);
    return false;
}

// One picture of the screen when --frames is given, and its line in
// frames.txt: the file, its caption in English and in Japanese (UTF-8).
void Frame(const Options& options, const char* name, const std::string& caption, const std::string& captionJa)
{
    if (options.frames.empty())
        return;
    char file[64];
    snprintf(file, sizeof file, "%02d-%s.png", ++FrameCount, name);
    if (!ShootScreen(options.frames + "/" + file, nullptr)) {
        Fail("a picture could not be taken (is ImageMagick's import there?)");
        return;
    }
    FramesLog += std::string(file) + "\t" + caption + "\t" + captionJa + "\n";
    std::string area = std::to_string(FrameArea.right - FrameArea.left) + "x" +
                       std::to_string(FrameArea.bottom - FrameArea.top) + "+" + std::to_string(FrameArea.left) + "+" +
                       std::to_string(FrameArea.top);
    WriteFileBytes(WindowsPathOfUnixPath(options.frames + "/frames.txt"), "area\t" + area + "\n" + FramesLog);
}

// Our own folder, which holds the simulator winmm.dll.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

bool PrepareFolder(const std::wstring& folder, const MappingEntry* table)
{
    RemoveFolderTree(folder);
    if (!CreateDirectoryW(folder.c_str(), nullptr))
        return Fail("the demonstration's folder could not be made");
    std::wstring exe = BuiltVirelExePath();
    if (exe.empty() || !CopyFileW(exe.c_str(), JoinPath(folder, L"Virel.exe").c_str(), FALSE))
        return Fail("Virel.exe could not be copied (set VIREL_EXE)");
    if (!CopyFileW(JoinPath(ProgramFolder(), L"winmm.dll").c_str(), JoinPath(folder, L"winmm.dll").c_str(), FALSE))
        return Fail("the winmm simulator could not be copied");
    if (!WriteFileBytes(JoinPath(folder, L"Virel.dat"), DemoSettingsText(DemoInputName, DemoOutputName, table)))
        return Fail("Virel.dat could not be written");
    return true;
}

// Polls until Notepad holds `expected`; false after timeoutMs.
bool WaitForNotepadText(HWND notepad, const std::wstring& expected, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    std::wstring text;
    while (ReadNotepadText(notepad, &text) && text != expected) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return text == expected;
}

// Notepad's type size is a setting of the user's (of this Wine prefix): 20
// points, so that the pictures show the letters.
void EnlargeNotepadType()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Notepad", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    DWORD tenthsOfPoints = 200;
    RegSetValueExW(key, L"iPointSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&tenthsOfPoints),
                   sizeof tenthsOfPoints);
    RegCloseKey(key);
}

bool BringToFront(HWND window)
{
    DWORD start = GetTickCount();
    while (GetForegroundWindow() != window) {
        if (GetTickCount() - start > StepTimeoutMs)
            return false;
        SetForegroundWindow(window);
        Sleep(50);
    }
    return true;
}

bool WorkSettingsDialog(const Options& options, HWND dialog)
{
    Frame(options, "settings", "Virel starts with its settings dialog; MIDI IN is the simulated keyboard",
          "起動すると設定ダイアログが開きます。MIDI IN は模擬キーボードです");
    std::vector<HWND> combos = ChildrenOfClass(dialog, L"ComboBoxEx32");
    std::vector<HWND> lists = ChildrenOfClass(dialog, L"SysListView32");
    if (combos.size() != 3 || lists.size() != 1)
        return Fail("the settings dialog does not hold its controls");
    // Note On/Off, as a user picks it, then down to the two added notes.
    if (!SelectComboPosition(combos[2], 1) || !SendComboSelectionChange(dialog, combos[2]))
        return Fail("the message type could not be chosen");
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(lists[0], LVM_ENSUREVISIBLE, DemoEnterNote, FALSE, SMTO_ABORTIFHUNG, 5000, &ignored);
    Sleep(options.paceMs * 4);
    Frame(options, "notes", "Notes 48-83 type 0-9 and A-Z; Virel.dat adds note 84 (Space) and 85 (Enter)",
          "ノート 48～83 は 0～9 と A～Z、84 は Space、85 は Enter");
    // Destroyed, not only hidden: the dialog hides itself before it reopens
    // the ports, and Wine may activate another window as it goes. Notepad is
    // brought to the front only after that.
    if (!ClickDialogButton(dialog, OkButton) || !WaitForWindowDestroyed(dialog, StepTimeoutMs))
        return Fail("OK did not close the settings dialog");
    return true;
}

bool Play(const Options& options, SimDeviceId input, HWND notepad, const std::vector<DemoMessage>& messages)
{
    std::wstring typed;
    for (const DemoMessage& message : messages) {
        // Keys go to the active window: one that reached another window is
        // no key Virel lost, so the demonstration says so apart.
        if (GetForegroundWindow() != notepad)
            return Fail("Notepad is no longer the active window");
        if (!SimSendMidi(input, message.bytes, 3) || !SimWaitDelivered(StepTimeoutMs))
            return Fail("the simulated keyboard did not deliver a message");
        bool pedal = (message.bytes[0] & 0xF0) == 0xB0;
        if (message.typed != 0) {
            typed += static_cast<wchar_t>(message.typed);
            if (!WaitForNotepadText(notepad, typed, StepTimeoutMs)) {
                HWND active = GetForegroundWindow();
                printf("demo: the active window is %s (class %s)\n", active == notepad ? "Notepad" : "another",
                       Utf8Of(ReadClassName(active)).c_str());
                return Fail("a key did not reach Notepad");
            }
            Frame(options, "key", DescribeDemoMessage(message), DescribeDemoMessageJa(message));
        } else if (pedal) {
            Frame(options, "pedal", DescribeDemoMessage(message), DescribeDemoMessageJa(message));
        }
        // A player holds a key a little and leaves a gap before the next one.
        Sleep(message.typed != 0 ? options.paceMs / 2 : options.paceMs);
    }
    return true;
}

bool ParseOptions(int argc, wchar_t** argv, Options* options)
{
    for (int i = 1; i < argc; i++) {
        std::wstring arg = argv[i];
        if (arg == L"--frames" && i + 1 < argc) {
            options->frames = Utf8Of(argv[++i]);
        } else if (arg == L"--pace" && i + 1 < argc) {
            options->paceMs = _wtoi(argv[++i]);
        } else if (arg == L"--keep") {
            options->keep = true;
        } else if (options->folder.empty() && !arg.empty() && arg[0] != L'-') {
            options->folder = Utf8Of(arg);
        } else {
            return false;
        }
    }
    return !options->folder.empty();
}

int RunDemo(const Options& options)
{
    MappingEntry table[MessageCount];
    DemoMappingTable(table);
    std::vector<DemoMessage> messages;
    if (!DemoMessagesForPhrase(DemoPhrase, table, &messages))
        return Fail("the phrase has a character the mapping cannot type"), 1;
    if (!SimStartSession())
        return Fail("this program's winmm.dll is not the simulator (WINEDLLOVERRIDES=winmm=n,b)"), 1;
    std::vector<SimDeviceId> inputs = SimSetInputs(SimWinmm, {DemoInputName});
    SimSetOutputs(SimWinmm, {DemoOutputName});
    std::wstring folder = WindowsPathOfUnixPath(options.folder);
    if (inputs.size() != 1 || !PrepareFolder(folder, table))
        return 1;

    VirelProcess notepadProcess;
    HWND notepad = nullptr;
    EnlargeNotepadType();
    if (!StartNotepad(L"", &notepadProcess, &notepad))
        return Fail("Notepad did not start"), 1;
    // Notepad where the settings dialog, centred on the screen, covers it.
    RECT screen = {};
    GetWindowRect(GetDesktopWindow(), &screen);
    int width = 700, height = 440;
    int left = (screen.right - width) / 2, top = (screen.bottom - height) / 2;
    SetWindowPos(notepad, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    FrameArea = {left - 16, top - 16, left + width + 16, top + height + 16};

    VirelProcess virel;
    int status = 1;
    HWND dialog = nullptr;
    std::wstring shown;
    std::wstring expected;
    for (const char* c = DemoPhrase; *c != 0; c++)
        expected += static_cast<wchar_t>(*c);
    if (!StartProcessIn(JoinPath(folder, L"Virel.exe"), folder, &virel)) {
        Fail("Virel.exe did not start");
        goto cleanup;
    }
    dialog = WaitForTopWindow(DialogQuery(virel.processId, SettingsCaption), StepTimeoutMs * 2);
    if (dialog == nullptr || !SimWaitForRecords(SimRecMidiInStart, 1, StepTimeoutMs)) {
        Fail("Virel did not open the simulated keyboard and its settings dialog");
        goto cleanup;
    }
    Sleep(options.paceMs * 4);
    if (!WorkSettingsDialog(options, dialog))
        goto cleanup;
    if (!BringToFront(notepad)) {
        Fail("Notepad could not be brought to the front");
        goto cleanup;
    }
    Sleep(options.paceMs * 2);
    Frame(options, "notepad", "OK pressed; Notepad in front, waiting for MIDI",
          "OK をクリックし、メモ帳を手前に出しました。MIDI を待っています");
    if (!Play(options, inputs[0], notepad, messages))
        goto cleanup;
    status = 0;

cleanup:
    ReadNotepadText(notepad, &shown);
    Frame(options, "done", "Notepad shows \"" + Utf8Of(shown) + "\"",
          "メモ帳に「" + Utf8Of(shown) + "」と入力されました");
    if (status == 0 && shown != expected)
        status = 1;
    printf("demo: typed \"%s\"; Notepad shows \"%s\"\n", DemoPhrase, Utf8Of(shown).c_str());
    fflush(stdout);
    if (!options.keep || status != 0) {
        EndProcess(&virel);
        EndProcess(&notepadProcess);
    }
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        fprintf(stderr, "usage: virel_demo.exe [--frames DIR] [--pace MS] [--keep] FOLDER\n");
        return 2;
    }
    return RunDemo(options);
}
