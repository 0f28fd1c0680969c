// Prints how many MIDI IN devices winmm lists, one number and a line feed.
// tools/run.sh runs it under Wine without the simulator override to decide
// between starting Virel plainly and the demonstration on simulated devices:
// a machine where Wine lists no MIDI IN device would only show Virel's error
// box. A tool of the repository, never shipped.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

int main()
{
    printf("%u\n", midiInGetNumDevs());
    return 0;
}
