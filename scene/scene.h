// The spinning cube: its tables, the fixed-function state, one frame, the animation step and the
// answer to a new window size.
#pragma once

// Makes the textures from the bitmap at `bitmapPath`, by default "zeus.bmp" beside the
// executable, and sets the fixed-function state once, with the window's context current. Returns
// false, having told the user, when the textures cannot be made.
bool initScene(const char* bitmapPath = nullptr);

// The toolkit's handlers (they swap buffers and post redisplays).
void drawScene();     // display: renderFrame, then swap
void animateScene();  // idle: waitForFrameTime, advanceRotation, then post a redisplay
void reshapeScene(int width, int height);

// The same work without the toolkit, for any current OpenGL ES 1.1 context.
void renderFrame();
// Turns the cube 2 degrees about X and 3 about Y; an angle that reaches 720 goes back one whole
// turn, so that the steps stay exact however long the program runs. Makes no GL call.
void advanceRotation();

// Switches lighting off if it is on, on if it is off; the change shows in the next frame.
void toggleLighting();

// The rotation angles in degrees.
float xRotation();
float yRotation();
void setRotation(float x, float y);
