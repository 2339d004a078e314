// Preloaded into the tests that draw with Mesa under AddressSanitizer: dlclose does nothing, so that
// Mesa's driver is still mapped when the leak check runs at exit. Otherwise what the driver keeps
// shows up as leaks from an unknown module, which no suppression can name.
extern "C" int dlclose(void* handle) {
    (void)handle;
    return 0;
}
