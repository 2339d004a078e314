// What the user's menu choices and keys do.
#pragma once

// The values that the popup menu's entries carry.
enum MenuChoice {
    MENU_QUIT = 1,             // "Quit"
    MENU_TOGGLE_LIGHTING = 2,  // "Toggle Lighting"
    MENU_CHANGE_FILTER = 3,    // "Change Filter"
};

// GLUT menu handler: quits, switches lighting off or on, or steps to the next texture object.
// Any other value changes nothing.
void onMenuChoice(int value);

// GLUT special-key handler: the Up key quits; every other key is ignored.
void onSpecialKey(int key, int x, int y);
