// dialog_gtk.cpp - template dialogs on GTK 3: a fixed-position container, one widget per row.
//
// Notes for readers who know GTK:
// - Every control sits in a GtkFixed at its template position converted to pixels. GtkFixed gives
//   a child its minimum size, so each widget's size request is the template size and the dialog's
//   own CSS takes away the theme's padding and minimum heights that would make it bigger.
// - A button's text is kept only when it fits the template width (ellipsised if that is what it
//   takes); a radio button ten units wide shows its indicator alone, as the template means.
// - Keys are handled on the window before GTK's own focus handling sees them, because templates
//   define their own focus order (see dialog.h); the focus never moves by screen geometry.
// - The locale is left alone (gtk_disable_setlocale), so number formatting in the rest of the
//   program stays the C locale's.
#include "platform/dialog.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/embedded_bitmaps.h"

namespace quillox {

// ---- starting GTK ------------------------------------------------------------------------------

static bool startGtk(std::string* error) {
    static int state = 0;   // 0 not tried, 1 running, -1 failed
    if (state == 0) {
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    }
    if (state > 0) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool noDisplay = (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
    *error = noDisplay ? "there is no display" : "GTK could not open the display";
    return false;
}

// ---- font and dialog units ---------------------------------------------------------------------

static bool fontFamilyInstalled(PangoContext* context, const char* family) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_context_list_families(context, &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family) == 0;
    g_free(families);
    return found;
}

static std::string chooseFontFamily(PangoContext* context, const char* wanted) {
    if (wanted != nullptr && fontFamilyInstalled(context, wanted)) return wanted;
    if (fontFamilyInstalled(context, "DejaVu Sans")) return "DejaVu Sans";
    return "Sans";
}

static DialogUnits measureUnits(PangoContext* context, const std::string& family, int points) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    pango_font_description_set_size(font, points * PANGO_SCALE);

    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
    const int lineHeight = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    g_object_unref(layout);
    pango_font_description_free(font);

    DialogUnits units;
    units.baseWidth = static_cast<int>(std::lround(logical.width / (52.0 * PANGO_SCALE)));
    units.baseHeight = static_cast<int>(std::lround(static_cast<double>(lineHeight) / PANGO_SCALE));
    // A broken font map must not collapse the dialog to nothing.
    if (units.baseWidth < 1) units.baseWidth = 6;
    if (units.baseHeight < 1) units.baseHeight = 13;
    return units;
}

// Theme paddings and minimum sizes would make controls larger than their template; the template
// sizes are the contract, so the dialog's own style takes them away.
static std::string dialogCss(const std::string& family, int points) {
    std::string css;
    css += "#quillox-dialog, #quillox-dialog * { font-family: \"" + family + "\"; font-size: " +
           std::to_string(points) + "pt; }\n";
    css += "#quillox-dialog button { min-height: 0; min-width: 0; padding: 0 2px; border-radius: 0; }\n";
    css += "#quillox-dialog button.quillox-flat { background-image: none; box-shadow: none; "
           "border: 1px solid #5e5c64; }\n";
    css += "#quillox-dialog button.quillox-flat:focus { border-color: #1c1c1c; }\n";
    css += "#quillox-dialog button.quillox-flat:active { background-color: #d0cfcc; }\n";
    css += "#quillox-dialog checkbutton, #quillox-dialog radiobutton { min-height: 0; padding: 0; }\n";
    css += "#quillox-dialog check, #quillox-dialog radio { min-width: 11px; min-height: 11px; "
           "margin: 0 3px 0 0; padding: 0; }\n";
    css += "#quillox-dialog frame > label { margin: 0 2px; }\n";
    css += "#quillox-dialog frame > border { border-radius: 0; }\n";
    css += "#quillox-dialog headerbar { min-height: 0; padding: 2px 6px; }\n";
    css += "#quillox-dialog headerbar .title { font-weight: bold; }\n";
    return css;
}

// ---- the banner ------------------------------------------------------------------------------

static GdkPixbuf* loadEmbeddedBitmap(unsigned id) {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    if (!findEmbeddedBitmap(id, &bytes, &size)) {
        std::fprintf(stderr, "quillox: the dialog's picture (bitmap %u) is not in the program\n", id);
        return nullptr;
    }
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
    GdkPixbuf* picture = nullptr;
    if (loader != nullptr && gdk_pixbuf_loader_write(loader, bytes, size, &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
        picture = gdk_pixbuf_loader_get_pixbuf(loader);
        if (picture != nullptr) g_object_ref(picture);
    } else if (loader != nullptr) {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    if (picture == nullptr)
        std::fprintf(stderr, "quillox: the dialog's picture (bitmap %u) could not be read: %s\n", id,
                     error != nullptr ? error->message : "not a bitmap");
    if (error != nullptr) g_error_free(error);
    if (loader != nullptr) g_object_unref(loader);
    return picture;
}

// ---- the shown dialog --------------------------------------------------------------------------

namespace {

struct ShownControl {
    GtkWidget* widget = nullptr;
    GdkPixbuf* picture = nullptr;   // Picture rows only; owned
    bool textShown = false;
};

class ShownDialog final : public DialogSurface {
public:
    const DialogTemplate* dialog = nullptr;
    DialogProcedure procedure = nullptr;
    DialogUnits dialogUnits;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    std::vector<ShownControl> controls;
    GMainLoop* loop = nullptr;
    bool finished = false;
    bool destroyedOutside = false;
    int result = 0;
    int quiet = 0;   // > 0 while the procedure sets states itself: no commands back to it

    bool isChecked(int id) const override {
        GtkWidget* widget = toggleWidget(id);
        return widget != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
    }
    void setChecked(int id, bool checked) override {
        GtkWidget* widget = toggleWidget(id);
        if (widget == nullptr) return;
        ++quiet;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), checked ? TRUE : FALSE);
        --quiet;
    }
    void finish(int value) override {
        if (finished) return;
        finished = true;
        result = value;
        if (loop != nullptr) g_main_loop_quit(loop);
    }
    DialogUnits units() const override { return dialogUnits; }
    PixelRect clientBounds() const override {
        PixelRect rect = allocation(fixed);
        gint originX = 0, originY = 0;
        gdk_window_get_origin(gtk_widget_get_window(window), &originX, &originY);
        rect.x += originX;
        rect.y += originY;
        return rect;
    }
    PixelRect controlBounds(std::size_t index) const override {
        if (index >= controls.size()) return {};
        PixelRect rect = allocation(controls[index].widget);
        const PixelRect client = allocation(fixed);
        rect.x -= client.x;
        rect.y -= client.y;
        return rect;
    }
    bool isEnabled(std::size_t index) const override {
        return index < controls.size() && gtk_widget_is_sensitive(controls[index].widget);
    }
    bool hasFocus(std::size_t index) const override {
        return index < controls.size() && gtk_window_get_focus(GTK_WINDOW(window)) == controls[index].widget;
    }
    bool showsText(std::size_t index) const override { return index < controls.size() && controls[index].textShown; }
    bool showsBitmap(std::size_t index) const override {
        return index < controls.size() && controls[index].picture != nullptr;
    }

    void command(int id) {
        if (quiet > 0 || finished) return;
        procedure(*this, DialogEvent::Command, id);
    }

    std::size_t focusedIndex() const {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (focus != nullptr && controls[i].widget == focus) return i;
        return controls.size();
    }

    void focusControl(std::size_t index) {
        if (index >= controls.size()) return;
        gtk_widget_grab_focus(controls[index].widget);
        // An automatic radio button reached with the arrows is selected, and says so.
        if (dialog->controls[index].kind == ControlKind::RadioButton) {
            GtkToggleButton* radio = GTK_TOGGLE_BUTTON(controls[index].widget);
            if (!gtk_toggle_button_get_active(radio)) gtk_toggle_button_set_active(radio, TRUE);
        }
    }

private:
    GtkWidget* toggleWidget(int id) const {
        const std::size_t index = findControl(*dialog, id);
        if (index >= controls.size()) return nullptr;
        const ControlKind kind = dialog->controls[index].kind;
        if (kind != ControlKind::RadioButton && kind != ControlKind::CheckBox) return nullptr;
        return controls[index].widget;
    }
    static PixelRect allocation(GtkWidget* widget) {
        GtkAllocation box{};
        gtk_widget_get_allocation(widget, &box);
        return {box.x, box.y, box.width, box.height};
    }
};

struct CommandSource {
    ShownDialog* dialog;
    int id;
};

} // namespace

// ---- signal handlers ---------------------------------------------------------------------------

static void onButtonClicked(GtkButton*, gpointer data) {
    const CommandSource* source = static_cast<const CommandSource*>(data);
    source->dialog->command(source->id);
}

static void freeCommandSource(gpointer data, GClosure*) { delete static_cast<CommandSource*>(data); }

static gboolean onDeleteRequest(GtkWidget*, GdkEvent*, gpointer data) {
    ShownDialog* shown = static_cast<ShownDialog*>(data);
    shown->command(shown->dialog->cancelCommand);
    return TRUE;   // the window stays until the procedure finishes the dialog
}

// The window destroyed from outside (xdotool windowclose, a window manager's kill) is the viewer
// leaving, as ZONK! would be; otherwise the loop would wait for ever with no window to answer.
// Handled here, before GTK tears the widget down around a window that no longer exists.
static gboolean onWindowDestroyedOutside(GtkWidget*, GdkEvent*, gpointer data) {
    ShownDialog* shown = static_cast<ShownDialog*>(data);
    shown->destroyedOutside = true;
    shown->command(shown->dialog->cancelCommand);
    shown->finish(shown->dialog->cancelCommand);
    return TRUE;
}

static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    ShownDialog* shown = static_cast<ShownDialog*>(data);
    const DialogTemplate& dialog = *shown->dialog;
    const std::size_t focused = shown->focusedIndex();
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    switch (event->keyval) {
    case GDK_KEY_Escape:
        shown->command(dialog.cancelCommand);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        if (focused < dialog.controlCount && dialog.controls[focused].kind == ControlKind::PushButton)
            shown->command(dialog.controls[focused].id);
        else
            shown->command(dialog.defaultCommand);
        return TRUE;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
        if ((modifiers & ~GDK_SHIFT_MASK) != 0) return FALSE;
        shown->focusControl(nextTabStop(dialog, focused,
                                        event->keyval == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK) != 0));
        return TRUE;
    case GDK_KEY_Up:
    case GDK_KEY_Left:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Down:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Down:
    case GDK_KEY_KP_Right: {
        if (modifiers != 0) return FALSE;
        const bool backwards = event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_Left ||
                               event->keyval == GDK_KEY_KP_Up || event->keyval == GDK_KEY_KP_Left;
        if (focused < dialog.controlCount) shown->focusControl(nextInGroup(dialog, focused, backwards));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

static gboolean onPictureDraw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
    const ShownControl* control = static_cast<const ShownControl*>(data);
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (control->picture != nullptr) {
        gdk_cairo_set_source_pixbuf(cairo, control->picture, 1.0, 1.0);
        cairo_paint(cairo);
    }
    cairo_set_source_rgb(cairo, 0.0, 0.0, 0.0);
    cairo_set_line_width(cairo, 1.0);
    cairo_rectangle(cairo, 0.5, 0.5, width - 1.0, height - 1.0);
    cairo_stroke(cairo);
    return FALSE;
}

struct ShownHookCall {
    ShownDialog* dialog;
    DialogShownHook hook;
};

static gboolean callShownHook(gpointer data) {
    const ShownHookCall* call = static_cast<const ShownHookCall*>(data);
    if (!call->dialog->finished) call->hook(*call->dialog);
    return G_SOURCE_REMOVE;
}

// ---- building ----------------------------------------------------------------------------------

// Keeps a button's text only if it fits the template width, ellipsised when it must be.
static bool addButtonText(GtkWidget* button, const char* text, int widthPixels) {
    if (text == nullptr || *text == '\0') return false;
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.5f);
    gtk_container_add(GTK_CONTAINER(button), label);
    // Hidden widgets measure nothing; show_all would show them anyway.
    gtk_widget_show(label);
    gtk_widget_show(button);
    gint minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(button, &minimum, &natural);
    if (minimum <= widthPixels) return true;
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_get_preferred_width(button, &minimum, &natural);
    if (minimum <= widthPixels) return true;
    gtk_container_remove(GTK_CONTAINER(button), label);
    return false;
}

static void connectCommand(ShownDialog* shown, GtkWidget* button, int id) {
    g_signal_connect_data(button, "clicked", G_CALLBACK(onButtonClicked), new CommandSource{shown, id},
                          freeCommandSource, static_cast<GConnectFlags>(0));
}

static GtkWidget* makeControl(ShownDialog* shown, std::size_t index, GtkWidget* radioLeader) {
    const DialogControl& row = shown->dialog->controls[index];
    ShownControl& control = shown->controls[index];
    const int width = shown->dialogUnits.toPixelsX(row.width);
    const int height = shown->dialogUnits.toPixelsY(row.height);
    GtkWidget* widget = nullptr;
    switch (row.kind) {
    case ControlKind::PushButton:
        widget = gtk_button_new();
        if ((row.style & Flat) != 0)
            gtk_style_context_add_class(gtk_widget_get_style_context(widget), "quillox-flat");
        break;
    case ControlKind::RadioButton:
        widget = radioLeader != nullptr ? gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(radioLeader))
                                        : gtk_radio_button_new(nullptr);
        break;
    case ControlKind::CheckBox:
        widget = gtk_check_button_new();
        break;
    case ControlKind::GroupBox:
        widget = gtk_frame_new(row.text);
        gtk_frame_set_shadow_type(GTK_FRAME(widget), GTK_SHADOW_ETCHED_IN);
        control.textShown = row.text != nullptr;
        break;
    case ControlKind::Label:
        widget = gtk_label_new(row.text);
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        control.textShown = row.text != nullptr;
        break;
    case ControlKind::Picture:
        widget = gtk_drawing_area_new();
        control.picture = loadEmbeddedBitmap(row.bitmapId);
        if (control.picture != nullptr) {
            // At its own size, inside a one-pixel border.
            const int pictureWidth = gdk_pixbuf_get_width(control.picture) + 2;
            const int pictureHeight = gdk_pixbuf_get_height(control.picture) + 2;
            gtk_widget_set_size_request(widget, pictureWidth, pictureHeight);
        }
        g_signal_connect(widget, "draw", G_CALLBACK(onPictureDraw), &control);
        break;
    }
    if (row.kind != ControlKind::Picture || control.picture == nullptr)
        gtk_widget_set_size_request(widget, width, height);
    gtk_fixed_put(GTK_FIXED(shown->fixed), widget, shown->dialogUnits.toPixelsX(row.x),
                  shown->dialogUnits.toPixelsY(row.y));

    const bool isButton = row.kind == ControlKind::PushButton || row.kind == ControlKind::RadioButton ||
                          row.kind == ControlKind::CheckBox;
    if (isButton) {
        control.textShown = addButtonText(widget, row.text, width);
        gtk_widget_set_can_focus(widget, TRUE);
        connectCommand(shown, widget, row.id);
    } else {
        gtk_widget_set_can_focus(widget, FALSE);
    }
    if (row.kind == ControlKind::PushButton && row.id == shown->dialog->defaultCommand) {
        gtk_widget_set_can_default(widget, TRUE);
        gtk_window_set_default(GTK_WINDOW(shown->window), widget);
    }
    if ((row.style & Disabled) != 0) gtk_widget_set_sensitive(widget, FALSE);
    return widget;
}

static void buildWindow(ShownDialog* shown) {
    const DialogTemplate& dialog = *shown->dialog;
    shown->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(shown->window);
    gtk_widget_set_name(shown->window, "quillox-dialog");
    gtk_window_set_title(window, dialog.caption);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_deletable(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    // The caption is drawn by the dialog itself, so it looks the same with any window manager
    // (or none) and never grows a close box.
    GtkWidget* titleBar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(titleBar), dialog.caption);
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(titleBar), FALSE);
    gtk_window_set_titlebar(window, titleBar);

    shown->fixed = gtk_fixed_new();
    gtk_widget_set_size_request(shown->fixed, shown->dialogUnits.toPixelsX(dialog.width),
                                shown->dialogUnits.toPixelsY(dialog.height));
    gtk_container_add(GTK_CONTAINER(shown->window), shown->fixed);

    shown->controls.assign(dialog.controlCount, ShownControl{});
    std::vector<GtkWidget*> radioLeaders(dialog.controlCount, nullptr);   // by group start
    for (std::size_t i = 0; i < dialog.controlCount; ++i) {
        const std::size_t group = groupStart(dialog, i);
        GtkWidget* widget = makeControl(shown, i, radioLeaders[group]);
        shown->controls[i].widget = widget;
        if (dialog.controls[i].kind == ControlKind::RadioButton && radioLeaders[group] == nullptr)
            radioLeaders[group] = widget;
    }

    g_signal_connect(shown->window, "key-press-event", G_CALLBACK(onKeyPress), shown);
    g_signal_connect(shown->window, "delete-event", G_CALLBACK(onDeleteRequest), shown);
    g_signal_connect(shown->window, "destroy-event", G_CALLBACK(onWindowDestroyedOutside), shown);
}

static void destroyWindow(ShownDialog* shown) {
    gtk_widget_destroy(shown->window);
    for (ShownControl& control : shown->controls)
        if (control.picture != nullptr) g_object_unref(control.picture);
    shown->controls.clear();
    // Let the window really leave the screen before whatever the program opens next.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gdk_display_sync(gdk_display_get_default());
}

DialogRun runDialog(const DialogTemplate& dialog, DialogProcedure procedure, DialogShownHook shownHook) {
    DialogRun run;
    if (!startGtk(&run.error)) return run;

    GdkScreen* screen = gdk_screen_get_default();
    PangoContext* pango = gdk_pango_context_get_for_screen(screen);
    run.fontFamily = chooseFontFamily(pango, dialog.fontFamily);
    ShownDialog shown;
    shown.dialog = &dialog;
    shown.procedure = procedure;
    shown.dialogUnits = measureUnits(pango, run.fontFamily, dialog.fontPoints);
    g_object_unref(pango);

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, dialogCss(run.fontFamily, dialog.fontPoints).c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    buildWindow(&shown);

    procedure(shown, DialogEvent::Opened, 0);
    // The window destroyed from outside takes the requests GDK and cairo already sent for it with
    // it (a pixmap for the next paint, a property): they fail with BadDrawable or BadWindow, often
    // before the DestroyNotify has been read. Unguarded, GDK treats any such error as a bug and
    // ends the program with exit status 1, so closing the dialog from outside would sometimes be
    // ZONK! and sometimes a failure. While the dialog is up, X errors are therefore collected;
    // one that the window's destruction does not explain is still reported, as a warning.
    GdkDisplay* display = gdk_screen_get_display(screen);
    const bool guarded = !shown.finished && GDK_IS_X11_DISPLAY(display);
    if (guarded) gdk_x11_display_error_trap_push(display);
    if (!shown.finished) {
        const std::size_t first = nextTabStop(dialog, dialog.controlCount, false);
        if (first < dialog.controlCount) gtk_window_set_focus(GTK_WINDOW(shown.window), shown.controls[first].widget);
        gtk_widget_show_all(shown.window);
        gtk_window_present(GTK_WINDOW(shown.window));
        ShownHookCall hookCall{&shown, shownHook};
        if (shownHook != nullptr) g_idle_add(callShownHook, &hookCall);
        shown.loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(shown.loop);
        g_main_loop_unref(shown.loop);
        shown.loop = nullptr;
        if (shownHook != nullptr) g_idle_remove_by_data(&hookCall);
    }
    destroyWindow(&shown);
    if (guarded) {
        const int code = gdk_x11_display_error_trap_pop(display);
        if (code != Success && !shown.destroyedOutside)
            std::fprintf(stderr,
                         "quillox: warning: the display reported an error (X error %d) while the setup dialog was up\n",
                         code);
    }
    gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(css));
    g_object_unref(css);

    run.shown = true;
    run.result = shown.result;
    return run;
}

} // namespace quillox
