// Tables from before games were named by what they are: each entry is named at start, so that the
// same game sent again finds it; its id stays as it was.
#pragma once

#include "server/store/store.h"

// Names every entry not yet named; before any request. Returns how many were named.
long nameOldGames(Store& store);
