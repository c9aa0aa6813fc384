// Room for a file path, in bytes: Linux's PATH_MAX. Longer paths are refused where they are made.
#pragma once

const int pathRoom = 4096;
