// Resource identifiers of the same-controls peer.
#pragma once
#define PEER_ICON 101
#define PEER_DIALOG 106
