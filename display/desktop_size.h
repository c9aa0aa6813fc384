// The size of the desktop the game will open on, asked of the display server before SDL starts.
#pragma once

// What the display server said when asked.
enum DisplayAnswer {
    displayAnswered,  // the size is known (0 where the platform cannot tell)
    noDisplay,        // none to reach: not set, refused, or gone
    displaySilent,    // it took the connection but did not answer in time; SDL would wait for ever
};

// Asks the display for its screen's size in pixels, into width and height (0 unless answered),
// waiting at most timeoutMs for the answer.
DisplayAnswer queryDesktopSize(int& width, int& height, int timeoutMs);
