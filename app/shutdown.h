#pragma once

// Prints the score lines, closes the services and ends the process.
[[noreturn]] void quitGame(int status);
