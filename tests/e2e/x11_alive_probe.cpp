/* What a window manager asks of a window to judge it alive, done from a test:
 *
 *   x11_alive_probe ping WINDOW
 *       sends WINDOW a _NET_WM_PING as a window manager does (EWMH) and waits up to 1 s for the reply on the root
 *       window; prints the time it took ("pong 12 ms"), exits 1 without a reply.
 *   x11_alive_probe expose WINDOW X Y WIDTH HEIGHT
 *       reads the area (window coordinates) from the screen, covers it with a window of its own in a colour the
 *       program never draws, uncovers it, and waits up to 1 s for the area to show what it showed before; prints
 *       the time that took ("repainted 80 ms"), exits 1 when it does not.
 *   x11_alive_probe close WINDOW
 *       sends WINDOW the WM_DELETE_WINDOW a window manager sends for a close (ICCCM), and returns once the X server
 *       has handled the request, so the message is on its way to the program: unlike a key for the window manager,
 *       it depends on no focus.
 *
 * WINDOW is a decimal or 0x-hexadecimal window id (xdotool's). Uses the DISPLAY of its environment. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <xcb/xcb.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static void sleep_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(r);
  return a;
}

static int ping(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t window) {
  const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
  const xcb_atom_t net_wm_ping = atom(c, "_NET_WM_PING");
  /* Toolkits send the reply with StructureNotify or SubstructureNotify (and SubstructureRedirect, the window
   * manager's); a client that selects both on the root window gets it. */
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  const uint32_t stamp = (uint32_t)now_ms();
  xcb_client_message_event_t ev;
  memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = protocols;
  ev.data.data32[0] = net_wm_ping;
  ev.data.data32[1] = stamp;
  ev.data.data32[2] = window;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&ev);
  xcb_flush(c);
  const double start = now_ms();
  while (now_ms() - start < 1000.0) {
    xcb_generic_event_t* e;
    while ((e = xcb_poll_for_event(c)) != NULL) {
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const xcb_client_message_event_t* m = (const xcb_client_message_event_t*)e;
        if (m->type == protocols && m->data.data32[0] == net_wm_ping && m->data.data32[1] == stamp &&
            m->data.data32[2] == window) {
          printf("pong %.0f ms\n", now_ms() - start);
          free(e);
          return 0;
        }
      }
      free(e);
    }
    if (xcb_connection_has_error(c)) break;
    sleep_ms(2);
  }
  fprintf(stderr, "no reply to _NET_WM_PING within 1 s\n");
  return 1;
}

/* The area's pixels as the screen shows them, from the root window; NULL when unreadable. */
static xcb_get_image_reply_t* grab(xcb_connection_t* c, xcb_window_t root, int16_t x, int16_t y, uint16_t w,
                                   uint16_t h) {
  return xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, w, h, ~0u), NULL);
}

static int same(xcb_get_image_reply_t* a, xcb_get_image_reply_t* b) {
  const int n = xcb_get_image_data_length(a);
  return n == xcb_get_image_data_length(b) && memcmp(xcb_get_image_data(a), xcb_get_image_data(b), (size_t)n) == 0;
}

static int expose(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t window, int x, int y, int w, int h) {
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, screen->root, (int16_t)x, (int16_t)y), NULL);
  if (!at) {
    fprintf(stderr, "no such window\n");
    return 1;
  }
  const int16_t rx = at->dst_x, ry = at->dst_y;
  free(at);
  xcb_get_image_reply_t* before = grab(c, screen->root, rx, ry, (uint16_t)w, (uint16_t)h);
  if (!before) {
    fprintf(stderr, "could not read the area\n");
    return 1;
  }
  const xcb_window_t cover = xcb_generate_id(c);
  const uint32_t values[] = {0xff00ffu, 1u}; /* magenta, override-redirect: no window manager frame */
  xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, screen->root, rx, ry, (uint16_t)w, (uint16_t)h, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  xcb_map_window(c, cover);
  xcb_flush(c);
  sleep_ms(200);
  xcb_get_image_reply_t* covered = grab(c, screen->root, rx, ry, (uint16_t)w, (uint16_t)h);
  xcb_destroy_window(c, cover);
  xcb_flush(c);
  int rc = 1;
  if (!covered || same(covered, before)) {
    fprintf(stderr, "the cover did not show\n");
  } else {
    const double start = now_ms();
    while (now_ms() - start < 1000.0) {
      xcb_get_image_reply_t* after = grab(c, screen->root, rx, ry, (uint16_t)w, (uint16_t)h);
      const int ok = after && same(after, before);
      free(after);
      if (ok) {
        printf("repainted %.0f ms\n", now_ms() - start);
        rc = 0;
        break;
      }
      sleep_ms(10);
    }
    if (rc != 0) fprintf(stderr, "the uncovered area was not repainted within 1 s\n");
  }
  free(covered);
  free(before);
  return rc;
}

static int close_window(xcb_connection_t* c, xcb_window_t window) {
  xcb_client_message_event_t ev;
  memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom(c, "WM_PROTOCOLS");
  ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&ev);
  /* A round trip: the server has handled the send before it answers this. */
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "the connection to the display broke\n");
    return 1;
  }
  printf("sent WM_DELETE_WINDOW\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3 ||
      (strcmp(argv[1], "ping") != 0 && strcmp(argv[1], "expose") != 0 && strcmp(argv[1], "close") != 0) ||
      (strcmp(argv[1], "expose") == 0 && argc != 7)) {
    fprintf(stderr, "usage: x11_alive_probe ping WINDOW | expose WINDOW X Y WIDTH HEIGHT | close WINDOW\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = (xcb_window_t)strtoul(argv[2], NULL, 0);
  const int rc = strcmp(argv[1], "ping") == 0    ? ping(c, screen, window)
                 : strcmp(argv[1], "close") == 0 ? close_window(c, window)
                                                 : expose(c, screen, window, atoi(argv[3]), atoi(argv[4]),
                                                          atoi(argv[5]), atoi(argv[6]));
  xcb_disconnect(c);
  return rc;
}
