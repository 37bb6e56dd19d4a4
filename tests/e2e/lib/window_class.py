# Prints a window's WM_CLASS as "name class".
# Usage: window_class.py WINDOW_ID
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
class ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ClassHint)]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
hint = ClassHint()
if not x.XGetClassHint(d, int(sys.argv[1]), ctypes.byref(hint)):
    sys.exit("the window has no WM_CLASS")
print(hint.res_name.decode(), hint.res_class.decode())
x.XCloseDisplay(d)
