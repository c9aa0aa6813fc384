// A frozen copy of the first drawing code. Do not tune it: its only purpose is to stay as it was.
#include "reference_picture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>

#include "core/game_state.h"
#include <SDL.h>

namespace reference {
namespace {

// ---- shapes
static const double discStep = 0.26179938333333336;   // pi / 12
static const double discLimit = 6.2831852;            // 2 pi
static const double ringStep = 0.13089969166666668;   // pi / 24
static const double ringLimit = 6.2931852;            // 2 pi + 0.01, so the strip closes
static const float discRimHeight = 0.01f;
static const double ringInnerRadius = 0.7;
static const float ringStackStep = 0.2f;  // height between stacked rings, in ring radii

void scaleUniform(float factor) { glScalef(factor, factor, factor); }

void drawDisc() {
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(0, 0, 0);
    // A float angle stepped in double and rounded back: exactly 25 rim vertices, the last closing the fan.
    for (float a = 0; a <= discLimit; a = (float)(a + discStep))
        glVertex3f((float)cos((double)a), (float)sin((double)a), discRimHeight);
    glEnd();
}

void drawRing(float red, float green, float blue, float alpha) {
    glBegin(GL_TRIANGLE_STRIP);
    for (float a = 0; a <= ringLimit; a = (float)(a + ringStep)) {
        glColor4f(0, 0, 0, 0);
        glVertex3f((float)(ringInnerRadius * cos((double)a)), (float)(ringInnerRadius * sin((double)a)), 0);
        glColor4f(red, green, blue, alpha);
        glVertex3f((float)cos((double)a), (float)sin((double)a), 0);
    }
    glEnd();
}

void drawRingStack(float red, float green, float blue, float alpha) {
    glPushMatrix();
    drawRing(red, green, blue, alpha);
    glTranslatef(0, 0, ringStackStep);
    drawRing(red, green, blue, alpha);
    scaleUniform(0.8f);
    glTranslatef(0, 0, ringStackStep);
    drawRing(red, green, blue, alpha);
    glPopMatrix();
}

// ---- ship
static const float burstGrowth = 4.0f; // burst radii per second

static void drawBurst(const GameState::Player& p) {
    glPushMatrix();
    float elapsed = game.lastTime - p.deathTime;
    float s = (float)(0.5 * p.radius + burstGrowth * (double)elapsed);
    float fade = (float)(1.0 - s);
    scaleUniform(s);
    drawRingStack(1, 0, 0, fade);
    glScalef(0.7f, 0.7f, 1);
    drawRingStack(1, 0.8f, 0, fade);
    glPopMatrix();
}

static void drawLiveShip(const GameState::Player& p) {
    glPointSize(10);
    glColor4f(0.5f, 0.9f, 1, 1);
    scaleUniform(p.radius);
    drawDisc();
    glColor4f(0, 0, 0, 0.7f);
    scaleUniform(0.9f);
    glTranslatef(0, 0, 0.01f);
    drawDisc();
    glTranslatef(0, 0, 0.5f);
    glColor4f(0.1f, 0.4f, 1, 1);
    drawDisc();
    if (p.shield > 0) {
        scaleUniform(1.5f);
        glColor4f(1, 1, 1, 0.5f);
        drawDisc();
    }
    // The aim line takes the line width in force: the grid's in the direct pass.
    glTranslatef(0, 0, 0.01f);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3f((float)cos((double)p.aimAngle), (float)sin((double)p.aimAngle), 0);
    glEnd();
}

void drawShip() {
    const GameState::Player& p = game.player;
    glEnable(GL_DEPTH_TEST);
    glPushMatrix();
    glTranslatef(p.position[0], p.position[1], p.position[2]);
    if (p.dying)
        drawBurst(p);
    else
        drawLiveShip(p);
    glPopMatrix();
}

// ---- bullets
static const double radiansToDegrees = 57.295780490442965;
static const float bulletHeight = 0.05f;  // above the tops of ship and enemies

static void drawBullet(const GameState::Bullet& b) {
    glPushMatrix();
    // The quotient in single precision, the arctangent in double; vx = 0 gives an infinite quotient, so +-90.
    float quotient = b.velocity[1] / b.velocity[0];
    float angle = (float)(atan((double)quotient) * radiansToDegrees);
    if (b.velocity[0] < 0) angle = (float)(angle + 180.0);
    glTranslatef(b.position[0], b.position[1], bulletHeight);
    glRotatef(angle, 0, 0, 1);
    float streak = game.frameTime * b.speed;
    glBegin(GL_TRIANGLES);
    glColor4f(0, 1, 0, 1);
    glVertex3f(0, 0, 0);
    glColor4f(1, 1, 0, 0);
    glVertex3f(0.1f, -0.03f, 0);
    glVertex3f(0.1f, 0.03f, 0);
    glColor4f(0, 1, 1, 1);
    glVertex3f(0, 0, 0);
    glColor4f(0, 1, 1, 0.3f);
    glVertex3f(streak, -0.015f, 0);
    glVertex3f(streak, 0.015f, 0);
    glEnd();
    glPopMatrix();
}

void drawBullets() {
    for (const GameState::Bullet& b : game.bullets)
        if (b.active) drawBullet(b);
}

// ---- enemies
static const float baseHeight = 0.01f;  // enemies stand a little above the arena plane
static const float explosionGrowth = 4.0f;  // radii per second

static void drawBody(const GameState::Enemy& e) {
    glPushMatrix();
    glTranslatef(e.position[0], e.position[1], baseHeight);
    scaleUniform(e.radius);
    glColor4f(0.6f, 0.6f, 0.4f, 1);
    drawDisc();
    scaleUniform(0.9f);
    glTranslatef(0, 0, 0.01f);
    glColor4f(0, 0, 0, 0.7f);
    drawDisc();
    glTranslatef(0, 0, 0.5f);
    if (e.isUpgrade)
        glColor4fv(game.kindColour[e.upgradeKind]);
    else
        glColor4f(0.3f, 0.3f, 0.3f, 1);
    drawDisc();
    glPopMatrix();
}

static void drawExplosion(const GameState::Enemy& e) {
    glPushMatrix();
    glTranslatef(e.position[0], e.position[1], baseHeight);
    float elapsed = game.lastTime - e.explodeTime;
    float s = (float)(0.5 * e.radius + explosionGrowth * (double)elapsed);
    float fade = (float)(1.0 - s);
    scaleUniform(s);
    drawRingStack(0.4f, 0.4f, 1, fade);
    glPopMatrix();
}

void drawEnemies() {
    glEnable(GL_DEPTH_TEST);
    for (int i = 0; i < spawnSlotCount; i++) {
        const GameState::Enemy& e = game.enemies[i];
        // An enemy just turned into an item is active and exploding: it shows as the item.
        if (e.active)
            drawBody(e);
        else if (e.exploding)
            drawExplosion(e);
    }
}

// ---- grid and floor
static const int floorHalfSquares = 6;  // the floor spans -6 to 6 whatever the arena's size

void drawGrid() {
    float n = (float)game.gridLines, s = game.arenaSize;
    if (game.upgradeFlash) {
        glLineWidth(3);
        glColor4f(1, 1, 1, 0.5f);
    } else {
        glLineWidth(2);
        glColor4f(0.4f, 0.7f, 0.1f, 0.5f);
    }
    float half = s * 0.5f;
    glBegin(GL_LINES);
    for (float i = 0; i <= n; i++) {
        float c = (float)(-s * 0.5 + (double)(i * s / n));
        glVertex3f(c, -half, 0);
        glVertex3f(c, half, 0);
        glVertex3f(-half, c, 0);
        glVertex3f(half, c, 0);
    }
    glEnd();
}

void drawFloor() {
    float even = 0, odd = 0.1f;
    if (game.upgradeFlash) even = 0.1f, odd = 0.3f;
    float sum = game.player.position[0] + game.player.position[1];
    float alpha = (float)(0.8 - 0.2 * fabs(sum));
    for (int i = -floorHalfSquares; i < floorHalfSquares; i++) {
        for (int j = -floorHalfSquares; j < floorHalfSquares; j++) {
            float g = ((i + j) % 2 == 0) ? even : odd;
            glColor4f(g, g, g, alpha);
            glBegin(GL_QUADS);
            glVertex3f((float)i, (float)j, 0);
            glVertex3f((float)(i + 1), (float)j, 0);
            glVertex3f((float)(i + 1), (float)(j + 1), 0);
            glVertex3f((float)i, (float)(j + 1), 0);
            glEnd();
        }
    }
}

// ---- text
int nextPowerOfTwo(int n) {
    int value = 1;
    while (value < n) value *= 2;
    return value;
}

GLuint textureFromSurface(SDL_Surface* surface, float texCoords[4]) {
    int paddedWidth = nextPowerOfTwo(surface->w);
    int paddedHeight = nextPowerOfTwo(surface->h);
    texCoords[0] = 0;
    texCoords[1] = 0;
    texCoords[2] = (float)surface->w / (float)paddedWidth;
    texCoords[3] = (float)surface->h / (float)paddedHeight;
    // Masks that lay each pixel out in memory as red, green, blue, alpha, as GL_RGBA reads it.
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, paddedWidth, paddedHeight, 32, 0xFF000000, 0x00FF0000,
                                              0x0000FF00, 0x000000FF);
#else
    SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, paddedWidth, paddedHeight, 32, 0x000000FF, 0x0000FF00,
                                              0x00FF0000, 0xFF000000);
#endif
    if (!image) return 0;
    // Per-surface alpha would blend the copy instead of carrying the source's alpha over.
    Uint32 savedFlags = surface->flags & (SDL_SRCALPHA | SDL_RLEACCELOK);
    Uint8 savedAlpha = surface->format->alpha;
    if (savedFlags & SDL_SRCALPHA) SDL_SetAlpha(surface, 0, 0);
    SDL_Rect area = {0, 0, (Uint16)surface->w, (Uint16)surface->h};
    SDL_BlitSurface(surface, &area, image, &area);
    if (savedFlags & SDL_SRCALPHA) SDL_SetAlpha(surface, savedFlags, savedAlpha);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, paddedWidth, paddedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels);
    SDL_FreeSurface(image);
    return name;
}

void drawText(const char* text) {
    SDL_Color white = {255, 255, 255, 0};
    if (!game.font) return;
    SDL_Surface* rendered = TTF_RenderText_Solid(game.font, text, white);
    if (!rendered) return;  // nothing the font can show: draw nothing
    float w = (float)rendered->w, h = (float)rendered->h;
    float texCoords[4];
    GLuint texture = textureFromSurface(rendered, texCoords);
    SDL_FreeSurface(rendered);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    // Half a unit per pixel; the text's top row (v = 0) on the quad's upper edge.
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(texCoords[0], texCoords[3]);
    glVertex3f(0, 0, 0);
    glTexCoord2f(texCoords[2], texCoords[3]);
    glVertex3f(w * 0.5f, 0, 0);
    glTexCoord2f(texCoords[0], texCoords[1]);
    glVertex3f(0, h * 0.5f, 0);
    glTexCoord2f(texCoords[2], texCoords[1]);
    glVertex3f(w * 0.5f, h * 0.5f, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

// ---- HUD
static const double barBase = -95;      // HUD units; every gauge stands on this line
static const int textBufferSize = 100;  // characters

// A gauge from the base line up to top; a top below the base winds clockwise and is culled.
static void drawBar(float left, float right, float top) {
    glBegin(GL_QUADS);
    glVertex3f(right, (float)barBase, 0);
    glVertex3f(right, top, 0);
    glVertex3f(left, top, 0);
    glVertex3f(left, (float)barBase, 0);
    glEnd();
}

// Draws a number at an anchor, one font pixel to a quarter HUD unit.
static void drawNumber(char* buffer, int value, float x, float y) {
    glColor4f(0.9f, 0.9f, 0.1f, 0.7f);
    glPushMatrix();
    glTranslatef(x, y, 0);
    scaleUniform(0.5f);
    snprintf(buffer, textBufferSize, "%d", value);
    drawText(buffer);
    glPopMatrix();
}

void drawHud() {
    const GameState::Player& p = game.player;
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glColor4f(0.7f, 0.3f, 0.7f, 0.7f);
    drawBar(97.2f, 99, (float)(2.0 * p.energy + barBase));

    glColor4f(0.3f, 0.3f, 0.7f, 0.7f);
    glLineWidth(1);
    float outlineTop = (float)(2.0 * p.maxEnergy - 95.2);
    glBegin(GL_LINE_LOOP);
    glVertex3f(97, -95.2f, 0);
    glVertex3f(97, outlineTop, 0);
    glVertex3f(99.2f, outlineTop, 0);
    glVertex3f(99.2f, -95.2f, 0);
    glEnd();

    glColor4f(0, 0.9f, 0, 0.7f);
    drawBar(94, 96, (float)(1.0 / p.fireInterval + barBase));

    glColor4f(0.9f, 0.9f, 0.9f, 0.7f);
    drawBar(91, 93, (float)(4.0 * p.shield + barBase));

    glColor4f(0.1f, 0.4f, 1.0f, 0.7f);
    glPushMatrix();
    glTranslatef(-95, -95, 0);
    scaleUniform(3);
    for (int drawn = 0; drawn < game.lives - 1; drawn++) {
        drawDisc();
        glTranslatef(2.5f, 0, 0);
    }
    glPopMatrix();

    char buffer[textBufferSize];
    drawNumber(buffer, game.level, -90, 85);
    drawNumber(buffer, game.score, 70, 85);

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

}  // namespace

// ---- frame
// The slow wobble of the world; the ship's coordinates shift its angles a little.
static void applyWobble() {
    float phase = game.wobbleRate * game.lastTime;
    float ax = (float)(game.wobbleAmplitude * sin((double)phase) + game.player.position[1]);
    float ay = (float)(game.wobbleAmplitude * cos((double)phase) + game.player.position[0]);
    glRotatef(ax, 1, 0, 0);
    glRotatef(ay, 0, 1, 0);
}

void renderFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(game.cameraEye[0], game.cameraEye[1], game.cameraEye[2], game.cameraCenter[0], game.cameraCenter[1],
              game.cameraCenter[2], 0, 1, 0);
    glPushMatrix();
    glRotatef(game.tiltAboutX, 1, 0, 0);
    glRotatef(game.tiltAboutY, 0, 1, 0);

    // The reflection: everything mirrored through the floor plane, wobbling with the arena.
    glPushMatrix();
    glTranslatef(0, 0, -2 * game.floorDepth);
    glScalef(1, 1, -1);
    applyWobble();
    drawShip();
    drawBullets();
    drawEnemies();
    drawGrid();
    glPopMatrix();

    glPushMatrix();
    glTranslatef(0, 0, -game.floorDepth);
    drawFloor();
    glPopMatrix();

    glPushMatrix();
    applyWobble();
    drawGrid();
    drawShip();
    drawBullets();
    drawEnemies();
    glPopMatrix();

    glPopMatrix();
    drawHud();
    SDL_GL_SwapBuffers();
}

}  // namespace reference
