// The toolkit's popup menu, mended on the way of its events to it.
#pragma once

// Once, just after the toolkit has made its window (with the window's GL context current): from
// then on the button and key events that the toolkit reads on its own connection to the display,
// and on no other, are mended while its menu is shown.
void mendMenuButtonEvents();
