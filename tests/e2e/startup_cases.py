"""Start-up and files: each way that set-up fails (a missing or bad bitmap, the memory, the GL,
the display), with its boxes, standard error and status; started by other names and paths."""

import functools
import os
import re
import resource
import shutil
import signal
import struct
import tempfile

import desktop
from desktop import fail
from harness import (built, copy_program_into, dismiss_error_box, error_box, expect_reads, expect_status,
    pointer_into, press_up, start_and_wait_for_drawing, start_copy_in)


def no_bitmap(directory):
    pass


def png_named_bmp(directory):
    desktop.run("convert", "-size", "16x16", "xc:red", "png:" + os.path.join(directory, "zeus.bmp"))


def directory_named_bmp(directory):
    os.mkdir(os.path.join(directory, "zeus.bmp"))


def truncated_bitmap(directory):
    with open(os.path.join(os.path.dirname(built.program), "zeus.bmp"), "rb") as f:
        whole = f.read()
    (pixels_at,) = struct.unpack_from("<I", whole, 10)
    with open(os.path.join(directory, "zeus.bmp"), "wb") as f:
        f.write(whole[:pixels_at + (len(whole) - pixels_at) // 2])


def wider_than_the_driver_takes(directory):
    largest = max_texture_size()
    bitmap_of_size(directory, largest + 1, 1)
    return {"detail": f"{largest + 1:,} x 1 pixels is more than the {largest:,} x {largest:,} that this graphics "
                      "driver takes"}


def out_of_memory(directory):
    """A bitmap that the window takes, under a limit on the program's address space that leaves
    room for half its pixels."""
    # Each thread that allocates may reserve an arena of its own, 64 MB of address space: the
    # driver's threads, which a loaded machine may not yet have run when the pixels are allocated.
    # One arena for all holds the program's address space to what it needs.
    env = dict(os.environ, MALLOC_ARENA_MAX="1")
    # What the program holds once it has read its bitmap, and a little more: while it shows the
    # box about a missing one.
    program = start_copy_in(directory, name="without-bitmap", env=env)
    desktop.wait_for_window("Error", program)
    held = desktop.address_space(program)
    desktop.step(f"{held:,} bytes of address space at the first box")
    program.kill()
    program.wait()
    desktop.wait_for("its box to go with it", lambda: not desktop.find_windows("Error"))
    side = min(max_texture_size(), 16384)
    image_size = bitmap_of_size(directory, side, side)
    limit = held + image_size // 2
    # AddressSanitizer's allocator ends the program where it runs out, unless told to answer as
    # the system's does.
    env["ASAN_OPTIONS"] = ":".join(filter(None, (env.get("ASAN_OPTIONS"), "allocator_may_return_null=1")))
    return {"detail": f"cannot allocate {image_size:,} bytes", "env": env,
            "preexec_fn": lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))}


def gl_takes_no_texture(directory):
    """The program's own bitmap beside it, and a GL that says it takes no texture at all
    (GL_MAX_TEXTURE_SIZE 0): the GL is at fault, not the picture."""
    shutil.copy(os.path.join(os.path.dirname(built.program), "zeus.bmp"), directory)
    preload = " ".join(filter(None, (os.environ.get("LD_PRELOAD"), built.no_max_texture_size)))
    return {"detail": "OpenGL is not working", "env": dict(os.environ, LD_PRELOAD=preload)}


@functools.lru_cache(maxsize=None)
def max_texture_size():
    """GL_MAX_TEXTURE_SIZE of a window like the program's."""
    return int(desktop.run(built.max_texture_size))


def bitmap_of_size(directory, width, height):
    """Writes zeus.bmp into `directory`: the program's own bitmap's headers, saying `width` x
    `height`, and as many bytes of pixels, all 0, left unwritten (a sparse file). Returns the size of
    the pixels."""
    with open(os.path.join(os.path.dirname(built.program), "zeus.bmp"), "rb") as f:
        headers = bytearray(f.read(54))
    if struct.unpack_from("<I", headers, 10) != (54,):
        fail("the program's zeus.bmp has more than the 54 bytes of headers of a plain 24-bit bitmap")
    pixels = (width * 3 + 3) // 4 * 4 * height
    struct.pack_into("<I", headers, 2, 54 + pixels)
    struct.pack_into("<ii", headers, 18, width, height)
    struct.pack_into("<I", headers, 34, pixels)
    with open(os.path.join(directory, "zeus.bmp"), "wb") as f:
        f.write(headers)
        f.truncate(54 + pixels)
    return pixels


def stderr_a_gone_pipe(directory):
    """No bitmap, and standard error a pipe whose reader has gone, as under `corvalune 2>&1 | head
    -1`: each line written there fails (EPIPE)."""
    def to_gone_pipe():
        reader, writer = os.pipe()
        os.close(reader)
        os.dup2(writer, STDERR)
        os.close(writer)
    return {"preexec_fn": to_gone_pipe, "stderr": False}


def display_option_without_display_variable(directory):
    """-display names the server and DISPLAY is unset: the boxes open where the window does."""
    return {"env": {k: v for k, v in os.environ.items() if k != "DISPLAY"},
            "args": ["-display", os.environ["DISPLAY"]]}


def display_option_with_display_variable_elsewhere(directory):
    """-display names the server and DISPLAY another one: the boxes open where the window does."""
    return {"env": dict(os.environ, DISPLAY=desktop.start_x_server()), "args": ["-display", os.environ["DISPLAY"]]}


def no_fonts(directory):
    """A fontconfig that finds no font at all: the boxes show in the X server's core font."""
    config = os.path.join(directory, "fonts.conf")
    with open(config, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<fontconfig><cachedir>{directory}/font-cache</cachedir></fontconfig>\n')
    return {"env": dict(os.environ, FONTCONFIG_FILE=config), "reads": "Can't Find Bitmap"}


def launcher_ignores_sigchld(directory):
    """No bitmap, started by a launcher that ignores SIGCHLD, whose children nobody waits for: the
    boxes show, and standard error holds the two messages and no line that no box showed them."""
    return {"preexec_fn": lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN)}


# Name: what lies beside the program, and the first message. The preparation may return more to
# expect of the first message ("detail": part of its line on standard error; "reads": what OCR
# reads in its box, words apart from the spaces between them), how to start the
# program ("env", "preexec_fn", "args"), and "stderr": False where standard error cannot be read.
STARTUP_FAILURES = {
    "no_bitmap": (no_bitmap, "Can't Find Bitmap"),
    "png_named_bmp": (png_named_bmp, "Incorrect texture type"),
    "directory_named_bmp": (directory_named_bmp, "Can't Find Bitmap"),
    "truncated_bitmap": (truncated_bitmap, "Incorrect texture type"),
    "wider_than_the_driver_takes": (wider_than_the_driver_takes, "Incorrect texture type"),
    "out_of_memory": (out_of_memory, "Out of Memory"),
    "gl_takes_no_texture": (gl_takes_no_texture, "Incorrect texture type"),
    "stderr_a_gone_pipe": (stderr_a_gone_pipe, "Can't Find Bitmap"),
    "display_option_without_display_variable": (display_option_without_display_variable, "Can't Find Bitmap"),
    "display_option_with_display_variable_elsewhere": (display_option_with_display_variable_elsewhere,
                                                       "Can't Find Bitmap"),
    "no_fonts": (no_fonts, "Can't Find Bitmap"),
    "launcher_ignores_sigchld": (launcher_ignores_sigchld, "Can't Find Bitmap"),
}

# Started with one of the standard streams closed, and no bitmap.
STDIN, STDOUT, STDERR = range(3)

CLOSED_STREAMS = {"stdin": STDIN, "stdout": STDOUT, "stderr": STDERR}


def startup_failure(prepare, message, closed=None):
    """Starts a copy of the program with what `prepare` puts beside it, and with descriptor `closed`
    closed if given: the box for `message`, then the one for "Error loading textures", then status 1."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        expected = prepare(directory) or {}
        program = start_copy_in(directory, closed, env=expected.get("env"), preexec_fn=expected.get("preexec_fn"),
                                args=expected.get("args", ()))
        # Without standard error, the boxes can be told apart only by how they look.
        readable = closed != STDERR and expected.get("stderr", True)
        def first_shown():
            expect_reads(expected.get("reads"))
            expect_no_toolkit_in(program)
        first = dismiss_error_box(program, message if readable else None, 0, closed, while_shown=first_shown)
        detail = expected.get("detail")
        if detail and detail not in desktop.program_stderr().splitlines()[0]:
            fail(f"the first message does not say {detail!r}")
        # Once the reader has given up, it holds nothing in the program's directory open.
        dismiss_error_box(program, "Error loading textures" if readable else None, 1, closed,
                          previous=None if readable else first,
                          while_shown=lambda: expect_nothing_open(program, directory))
        expect_status(program, "both error boxes", 1)
        lines = desktop.program_stderr().splitlines()
        if readable and len(lines) != 2:
            fail(f"standard error holds {len(lines)} lines, not the two messages")
    finally:
        shutil.rmtree(directory)


def expect_no_toolkit_in(program):
    """The box's toolkit is loaded by the box's program alone, never into the program's own process."""
    with open(f"/proc/{program.pid}/maps") as maps:
        loaded = {line.split()[-1] for line in maps if "/lib" in line}
    toolkit = sorted(path for path in loaded if re.search(r"/lib(gtk|gdk|pango|cairo|fontconfig)-?[^/]*\.so", path))
    if toolkit:
        fail(f"the program's own process has loaded {toolkit}")


def expect_nothing_open(program, directory):
    inside = [path for path in desktop.open_files(program)
              if path == directory or path.startswith(directory + os.sep)]
    if inside:
        fail(f"the program still has {inside} open")


def no_display():
    unused = next(n for n in range(59999, 50000, -1) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    for name, display in (("unset", None), ("without-server", f"unix:{unused}")):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        if display:
            env["DISPLAY"] = display
        program = desktop.start_program(built.program, name=f"display-{name}", env=env)
        expect_status(program, f"starting with DISPLAY {name}", 1)
        lines = desktop.program_stderr(f"display-{name}").splitlines()
        # No box can show, so none is tried.
        if len(lines) != 1 or not lines[0].startswith("freeglut (") or "failed to open display" not in lines[0]:
            fail(f"with DISPLAY {name}, standard error holds {lines}, not the toolkit's message alone")


def long_path_through_a_link():
    """The program installed as a package lays it out (lib/corvalune beside its bitmap and its error
    box, and a link in bin), in a directory whose path is longer than the system takes in one call
    (PATH_MAX), and started through the link from there, with its bitmap and without. The directories are made and removed a step at a time,
    each relative to the one before, so that no call sees the whole path."""
    top = tempfile.mkdtemp(prefix="corvalune-e2e-")
    here = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        name = "d" * 250
        for _ in range(os.pathconf(top, "PC_PATH_MAX") // len(name) + 1):
            os.mkdir(name, dir_fd=here)
            deeper = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=here)
            os.close(here)
            here = deeper
        os.mkdir("bin", dir_fd=here)
        os.mkdir("lib", dir_fd=here)
        copy_into(built.program, "lib/corvalune", here, 0o755)
        copy_into(error_box(), "lib/corvalune-error-box", here, 0o755)
        copy_into(os.path.join(os.path.dirname(built.program), "zeus.bmp"), "lib/zeus.bmp", here, 0o644)
        os.symlink("../lib/corvalune", "bin/corvalune", dir_fd=here)
        program, window = start_and_wait_for_drawing(path="bin/corvalune", preexec_fn=lambda: os.fchdir(here))
        pointer_into(window)
        press_up(program)
        # Without the bitmap, the boxes, whose program is found beside the executable as the bitmap
        # is. Told apart by their sizes: under AddressSanitizer, standard error also says that the
        # path is too long for it.
        os.unlink("lib/zeus.bmp", dir_fd=here)
        program = desktop.start_program("bin/corvalune", preexec_fn=lambda: os.fchdir(here))
        first = dismiss_error_box(program, None, 0)
        dismiss_error_box(program, None, 1, previous=first)
        expect_status(program, "both error boxes", 1)
    finally:
        os.close(here)
        shutil.rmtree(top)  # descends through directory descriptors too


def copy_into(source, name, directory, mode):
    with open(source, "rb") as f:
        data = f.read()
    with os.fdopen(os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode, dir_fd=directory), "wb") as f:
        f.write(data)


def interpreter(path):
    """The dynamic loader that the executable at `path` names."""
    for line in desktop.run("readelf", "--program-headers", path).splitlines():
        if "Requesting program interpreter:" in line:
            return line.split(":", 1)[1].strip(" ]")
    fail(f"{path} names no dynamic loader")


def started_by_another_name():
    """A copy of the program started through the dynamic loader (where /proc/self/exe names the
    loader), by a relative and by an absolute name, and started without /proc (another file system
    over it): it finds its bitmap and its boxes beside itself, and the message names the bitmap by
    its absolute path."""
    directory = tempfile.mkdtemp(prefix="corvalune-e2e-")
    try:
        program_copy = copy_program_into(directory)
        loader = interpreter(program_copy)
        in_directory = functools.partial(os.chdir, directory)
        # A file system of its own over /proc, in a mount namespace of its own (and, for a user
        # other than root, a user namespace in which the user is root).
        as_user = () if os.geteuid() == 0 else ("--map-root-user",)
        without_proc = ("unshare", *as_user, "--mount", "sh", "-c", "mount -t tmpfs none /proc && exec ./corvalune")
        starts = {
            "through the loader by a relative name": (loader, "./corvalune"),
            "through the loader by an absolute name": (loader, program_copy),
            "without /proc": without_proc,
        }
        shutil.copy(os.path.join(os.path.dirname(built.program), "zeus.bmp"), directory)
        program, window = start_and_wait_for_drawing(path=loader, args=("./corvalune",), preexec_fn=in_directory)
        pointer_into(window)
        press_up(program)
        os.unlink(os.path.join(directory, "zeus.bmp"))
        expected = f"Error: Can't Find Bitmap ({os.path.realpath(directory)}/zeus.bmp: No such file or directory)"
        for how, (path, *args) in starts.items():
            program = desktop.start_program(path, args=args, preexec_fn=in_directory)
            # Told apart by their sizes: without /proc, AddressSanitizer writes to standard error first.
            first = dismiss_error_box(program, None, 0)
            dismiss_error_box(program, None, 1, previous=first)
            expect_status(program, f"both error boxes, started {how}", 1)
            lines = desktop.program_stderr().splitlines()
            if expected not in lines:
                fail(f"started {how}, standard error holds {lines}, not {expected!r}")
    finally:
        shutil.rmtree(directory)


def toolkit_failure(server_options):
    """Where the toolkit cannot make its window on a display that opens (no GLX), the box shows
    its message there, standard error holds it, and the program ends with status 1. With
    `server_options`, on a second Xvfb without GLX, named by DISPLAY and, while DISPLAY names the
    case's own (with GLX), by -display; else on the case's own (an 8-bit screen, SCREENS)."""
    if server_options:
        without_glx = desktop.start_x_server(*server_options)
        with_glx = os.environ["DISPLAY"]
        os.environ["DISPLAY"] = without_glx  # where the helpers look for the box
        starts = {"DISPLAY": (dict(os.environ), ()),
                  "-display": (dict(os.environ, DISPLAY=with_glx), ("-display", without_glx))}
    else:
        starts = {"DISPLAY": (None, ())}
    for how, (env, args) in starts.items():
        program = desktop.start_program(built.program, env=env, args=args)
        dismiss_error_box(program, "Can't Open Window", 0)
        expect_status(program, f"the box, the display named by {how}", 1)
        lines = desktop.program_stderr().splitlines()
        if len(lines) != 1 or "freeglut: OpenGL GLX extension not supported by display" not in lines[0]:
            fail(f"the display named by {how}, standard error holds {lines}, not the toolkit's message alone")


CASES = {
    "no_display": no_display,
    "long_path_through_a_link": long_path_through_a_link,
    "started_by_another_name": started_by_another_name,
    "toolkit_failure.no_glx": lambda: toolkit_failure(("-extension", "GLX")),
    "toolkit_failure.8_bit_screen": lambda: toolkit_failure(()),
}
for _name, (_prepare, _message) in STARTUP_FAILURES.items():
    CASES["startup_failure." + _name] = lambda p=_prepare, m=_message: startup_failure(p, m)
for _name, _descriptor in CLOSED_STREAMS.items():
    CASES["closed_stream." + _name] = lambda d=_descriptor: startup_failure(no_bitmap, "Can't Find Bitmap", d)

# The X server each case runs against, where it is not a private Xvfb with the default screen (see
# cases.py).
SCREENS = {
    "toolkit_failure.8_bit_screen": "640x480x8",
    "no_display": None,
}
