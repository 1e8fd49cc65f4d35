// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for the desktop benchmarks: a GTK 3 window of the program's size
// with a WebKitGTK view where the program has its browser, and nothing else.
//
//   zirta-bench-bare-window PAGE        shows one local page (start-up, memory)
//   zirta-bench-bare-window --follow    loads each address read from its
//                                       standard input, one a line, as it comes
//                                       (channel switches, playing); starts blank;
//                                       a line "reload" reloads the page shown
//
// It stands for the same engine as the program's: it switches GStreamer's HLS
// and DASH support on for itself, as the program does, and with --follow it
// keeps nothing on disk, as the program's ephemeral context does not.
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

namespace {

gboolean OnLine(GIOChannel* input, GIOCondition, gpointer view) {
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(input, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (line) {
    g_strchomp(line);
    if (strcmp(line, "reload") == 0) {
      webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
    } else if (*line) {
      webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), line);
    }
    g_free(line);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s PAGE | --follow\n", argv[0]);
    return 2;
  }
  const bool follow = strcmp(argv[1], "--follow") == 0;
  setenv("WEBKIT_GST_ENABLE_HLS_SUPPORT", "1", 0);
  setenv("WEBKIT_GST_ENABLE_DASH_SUPPORT", "1", 0);
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare window");
  gtk_window_set_default_size(GTK_WINDOW(window), 803, 425);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The view sits where the program's does and has its size, so both paint
  // the same page into the same pixels.
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);
  GtkWidget* view;
  if (follow) {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_unref(context);
  } else {
    view = webkit_web_view_new();
  }
  gtk_widget_set_size_request(view, 650, 380);
  gtk_fixed_put(GTK_FIXED(fixed), view, 5, 8);

  if (follow) {
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnLine, view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  } else {
    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    if (!uri) {
      g_printerr("not an absolute path: %s\n", argv[1]);
      return 2;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
