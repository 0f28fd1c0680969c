// Resource identifiers of the Japanese text dialog program.
#pragma once
#define IDD_JAPANESE 106
