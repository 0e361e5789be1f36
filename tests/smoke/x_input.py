#!/usr/bin/env python3
"""What a person does to a window, for the smoke tests under Xvfb (no
desktop there to do it):
  x_input.py close WINDOW_ID   asks the window to close as a desktop's close
                               button does (WM_DELETE_WINDOW of WM_PROTOCOLS,
                               which the program may answer with a question)
  x_input.py right-click X Y   clicks the right button at X, Y of the screen"""
import ctypes
import sys
import time

x11 = ctypes.cdll.LoadLibrary('libX11.so.6')
xtst = ctypes.cdll.LoadLibrary('libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [('client', ClientMessage), ('pad', ctypes.c_long * 24)]


def close(display, window):
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.display = display
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
    event.client.data[1] = 0  # CurrentTime
    if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
        sys.exit('x_input: the message could not be sent')


def right_click(display, x, y):
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    x11.XFlush(display)
    time.sleep(0.3)  # the pointer's move is seen before the press
    xtst.XTestFakeButtonEvent(display, 3, 1, 0)
    xtst.XTestFakeButtonEvent(display, 3, 0, 0)


display = x11.XOpenDisplay(None)
if not display:
    sys.exit('x_input: the display cannot be opened')
if sys.argv[1] == 'close':
    close(display, int(sys.argv[2], 16))
elif sys.argv[1] == 'right-click':
    right_click(display, int(sys.argv[2]), int(sys.argv[3]))
else:
    sys.exit('x_input: no such action ' + sys.argv[1])
x11.XFlush(display)
x11.XCloseDisplay(display)
