#include "display/final_screen.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#include "core/game_state.h"
#include "display/hud.h"
#include "display/text.h"

enum TextAlign { AlignLeft, AlignCentre, AlignRight };

static const float titleScale = 0.6f;     // of drawText's half unit per font pixel
static const float lineScale = 0.35f;
static const float rowScale = 0.3f;
static const float firstRowY = 36;        // HUD units, lower edge of the best game's row
static const float rowStep = 9;           // HUD units
static const float rankRight = -48;       // HUD units: right edge of the rank column
static const float scoreRight = -8;       // right edge of the score column
static const float waveLeft = 2;
static const float dateLeft = 36;
static const float markLeft = -66;        // the arrow before this game's row

static const float dimColour[4] = {0, 0, 0, 0.65f};
static const float titleColour[4] = {1, 1, 1, 1};
static const float bestColour[4] = {0.9f, 0.9f, 0.1f, 1};   // the HUD's number colour, opaque
static const float rowColour[4] = {0.75f, 0.75f, 0.75f, 1};
static const float warnColour[4] = {1, 0.5f, 0.2f, 1};

// Width of a line of text in HUD units at the given scale.
static float textWidth(const char* text, float scale) {
    int w = 0, h = 0;
    if (!game.font || TTF_SizeText(game.font, text, &w, &h) != 0) return 0;
    return (float)w * 0.5f * scale;
}

// Draws a line with its baseline corner at (x, y), aligned on x as asked.
static void drawLine(const char* text, float x, float y, float scale, TextAlign align, const float colour[4]) {
    if (align == AlignCentre) x -= textWidth(text, scale) / 2;
    if (align == AlignRight) x -= textWidth(text, scale);
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
    glPushMatrix();
    glTranslatef(x, y, 0);
    glScalef(scale, scale, scale);
    drawText(text);
    glPopMatrix();
}

// Darkens the whole picture so the text stands out from the world.
static void dimWorld() {
    glColor4f(dimColour[0], dimColour[1], dimColour[2], dimColour[3]);
    glBegin(GL_QUADS);
    glVertex3f(-100, -100, 0);
    glVertex3f(100, -100, 0);
    glVertex3f(100, 100, 0);
    glVertex3f(-100, 100, 0);
    glEnd();
}

// One row of the table; this game's row stands out.
static void drawRow(int index) {
    const ScoreRow& row = game.bestGames.table.rows[index];
    bool ours = index == game.bestGames.rank;
    const float* colour = ours ? bestColour : rowColour;
    float y = firstRowY - rowStep * (float)index;
    char text[hudTextBufferSize];
    snprintf(text, sizeof text, "%d.", index + 1);
    drawLine(text, rankRight, y, rowScale, AlignRight, colour);
    snprintf(text, sizeof text, "%d", row.score);
    drawLine(text, scoreRight, y, rowScale, AlignRight, colour);
    snprintf(text, sizeof text, "wave %d", row.wave);
    drawLine(text, waveLeft, y, rowScale, AlignLeft, colour);
    drawLine(row.date, dateLeft, y, rowScale, AlignLeft, colour);
    if (ours) drawLine(">", markLeft, y, rowScale, AlignLeft, colour);
}

static void addLine(FinalLine lines[], int& count, float y, bool large, const char* look, const char* text) {
    FinalLine& line = lines[count++];
    line.y = y;
    line.large = large;
    line.look = look;
    snprintf(line.text, sizeof line.text, "%s", text);
}

int listFinalLines(FinalLine lines[finalLinesMost]) {
    const ScoreRecording& best = game.bestGames;
    int count = 0;
    char text[hudTextBufferSize];
    snprintf(text, sizeof text, "Score %d   Wave %d", game.score, game.highLevel);
    addLine(lines, count, 62, true, best.rank == 0 ? "best" : "title", text);
    if (best.rank == 0) addLine(lines, count, 49, true, "best", "New best!");
    if (!best.saved) addLine(lines, count, -60, false, "warn", "This game could not be kept");
    if (game.replayKept && *game.watchPrompt) addLine(lines, count, -71, false, "row", game.watchPrompt);
    addLine(lines, count, -82, true, "title", game.leavePrompt);
    return count;
}

static const float* lookColour(const char* look) {
    if (strcmp(look, "best") == 0) return bestColour;
    if (strcmp(look, "row") == 0) return rowColour;
    if (strcmp(look, "warn") == 0) return warnColour;
    return titleColour;
}

void drawFinalScreen() {
    glDisable(GL_DEPTH_TEST);
    beginHudSpace();
    dimWorld();
    drawLine("Game over", 0, 76, titleScale, AlignCentre, titleColour);
    if (game.finalTextDrawn) {
        for (int k = 0; k < game.bestGames.table.count; k++) drawRow(k);
        FinalLine lines[finalLinesMost];
        int count = listFinalLines(lines);
        for (int k = 0; k < count; k++) {
            const FinalLine& line = lines[k];
            drawLine(line.text, 0, line.y, line.large ? lineScale : rowScale, AlignCentre, lookColour(line.look));
        }
    }
    endHudSpace();
}
