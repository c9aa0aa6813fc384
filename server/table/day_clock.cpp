/*
 * Gives the server's time, shifted by an optional offset from the environment, and converts
 * between milliseconds and UTC days.
 */
#include "server/table/day_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Read once: a clock that jumped while the server ran would stamp tickets out of order.
static int64_t clockOffsetMs() {
    static const int64_t offset = [] {
        const char* text = getenv("TILTSHOT_SERVER_CLOCK_OFFSET_MS");
        if (!text || !*text) return (int64_t)0;
        char* end = nullptr;
        long long value = strtoll(text, &end, 10);
        // Trailing text after the number voids the whole offset.
        return *end ? (int64_t)0 : (int64_t)value;
    }();
    return offset;
}

int64_t serverNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() +
           clockOffsetMs();
}

std::string dayOf(int64_t ms) {
    // Rounds down to whole seconds even before 1970: -1 ms becomes second -1, not 0.
    time_t seconds = (time_t)((ms - ((ms % 1000 + 1000) % 1000)) / 1000);
    tm utc;
    gmtime_r(&seconds, &utc);
    char text[16];
    strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

bool dayStartMs(const std::string& day, int64_t& start) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
    // Checked by hand because atoi would accept signs and spaces.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (day[i] < '0' || day[i] > '9') return false;
    tm utc{};
    utc.tm_year = std::atoi(day.substr(0, 4).c_str()) - 1900;
    utc.tm_mon = std::atoi(day.substr(5, 2).c_str()) - 1;
    utc.tm_mday = std::atoi(day.substr(8, 2).c_str());
    time_t seconds = timegm(&utc);
    // 2027-02-30 comes back as March: not a day.
    if (seconds < 0 || dayOf((int64_t)seconds * 1000) != day) return false;
    start = (int64_t)seconds * 1000;
    return true;
}
