// Temporary: replaced by the real start-up.
#include "app/startup.h"
int VirelMain(HINSTANCE) { return 0; }
