// The "Options" dialog and the about box in GTK 3. Controls sit at the template's positions,
// converted from dialog units with the desktop font's metrics and scaled up where a control
// would not fit; the event effects come from config_dialog_logic.
#include "settings/config_dialog_gtk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/run_mode.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "settings/config_dialog.h"
#include "settings/defaults.h"
#include "settings/settings.h"
#include "settings/ui_text.h"

namespace velmora::settings {

namespace {

constexpr int kDialogWidthDu = 358, kDialogHeightDu = 237;
constexpr int kAboutWidthDu = 224, kAboutHeightDu = 94;
constexpr int kBottomRowShift = 50;  // pixels of the template's own font metrics
// The interior choice, a row of our own under the products group.
constexpr int kInteriorRowDu = 177, kInteriorRowHeightDu = 32;
// Pixels per dialog unit of the template's font ("MS Shell Dlg" 8 pt: 6 x 13 base units).
constexpr double kTemplateUnitX = 6.0 / 4.0, kTemplateUnitY = 13.0 / 8.0;

// A control at its template box, in dialog units.
struct Placed {
    GtkWidget* widget;
    int x, y, w, h;
};

// Dialog units to pixels for the desktop font, grown so that every control fits its box.
struct Layout {
    double unitX = kTemplateUnitX, unitY = kTemplateUnitY;
    int px(int du) const { return static_cast<int>(std::lround(du * unitX)); }
    int py(int du) const { return static_cast<int>(std::lround(du * unitY)); }
};

std::string caption(std::string_view key)
{
    return platform::windows1251ToUtf8(uiText(key));
}

Layout fontLayout(GtkWidget* reference)
{
    Layout layout;
    PangoLayout* text = gtk_widget_create_pango_layout(
        reference, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int w = 0, h = 0;
    pango_layout_get_pixel_size(text, &w, &h);
    g_object_unref(text);
    if (w > 0 && h > 0) {
        layout.unitX = std::max(kTemplateUnitX, (w / 52.0) / 4.0);
        layout.unitY = std::max(kTemplateUnitY, h / 8.0);
    }
    return layout;
}

// Grows the units until each control's minimum size fits its converted box.
void fitControls(Layout& layout, const std::vector<Placed>& controls)
{
    for (const Placed& c : controls) {
        int minW = 0, minH = 0;
        gtk_widget_get_preferred_width(c.widget, &minW, nullptr);
        gtk_widget_get_preferred_height(c.widget, &minH, nullptr);
        if (c.w > 0 && minW > layout.px(c.w))
            layout.unitX = std::max(layout.unitX, (minW + 1.0) / c.w);
        if (c.h > 0 && minH > layout.py(c.h))
            layout.unitY = std::max(layout.unitY, (minH + 1.0) / c.h);
    }
    layout.unitX = std::min(layout.unitX, 4.0);
    layout.unitY = std::min(layout.unitY, 6.0);
}

// Controls are measured shown and inside the window (unparented or hidden widgets measure as
// nothing), then placed.
void addAll(GtkFixed* fixed, const std::vector<Placed>& controls)
{
    for (const Placed& c : controls) {
        gtk_fixed_put(fixed, c.widget, 0, 0);
        gtk_widget_show_all(c.widget);  // hidden widgets measure as 0 x 0
    }
}

void place(GtkFixed* fixed, const Layout& layout, const Placed& c)
{
    gtk_widget_set_size_request(c.widget, layout.px(c.w), layout.py(c.h));
    gtk_fixed_move(fixed, c.widget, layout.px(c.x), layout.py(c.y));
}

// Moves a child of the dialog by (dx, dy) pixels, keeping its size.
void moveControl(GtkWidget* control, int dx, int dy)
{
    GtkWidget* parent = gtk_widget_get_parent(control);
    int x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(parent), control, "x", &x, "y", &y, nullptr);
    gtk_widget_hide(control);
    gtk_fixed_move(GTK_FIXED(parent), control, x + dx, y + dy);
    gtk_widget_show(control);
}

GtkWidget* groupBox(const std::string& title)
{
    GtkWidget* frame = gtk_frame_new(title.c_str());
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
    return frame;
}

GtkWidget* leftLabel(const std::string& text)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

GtkWidget* slider()
{
    GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    gtk_range_set_round_digits(GTK_RANGE(scale), 0);
    return scale;
}

// Resource ("Picture", id) decoded (PNG or TGA); nullptr when missing or not decodable.
GdkPixbuf* pixbufFromResource(int resourceId)
{
    std::span<const std::uint8_t> bytes = platform::findResource("Picture", resourceId);
    if (bytes.empty())
        return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

// A sunken picture from resource ("Picture", id), PNG or TGA; an empty sunken box of the
// picture's size when the resource is missing or does not decode.
GtkWidget* sunkenPicture(int resourceId, int width, int height, GtkWidget** inner)
{
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    GtkWidget* image = nullptr;
    if (GdkPixbuf* pixbuf = pixbufFromResource(resourceId)) {
        // Artwork of another size is fitted to the layout's box rather than overlapping.
        if (gdk_pixbuf_get_width(pixbuf) != width || gdk_pixbuf_get_height(pixbuf) != height) {
            GdkPixbuf* fitted = gdk_pixbuf_scale_simple(pixbuf, width, height, GDK_INTERP_BILINEAR);
            g_object_unref(pixbuf);
            pixbuf = fitted;
        }
        image = gtk_image_new_from_pixbuf(pixbuf);
        g_object_unref(pixbuf);
    } else {
        image = gtk_drawing_area_new();
    }
    gtk_widget_set_size_request(image, width, height);
    gtk_container_add(GTK_CONTAINER(frame), image);
    *inner = image;
    return frame;
}

void setToggle(GtkWidget* w, bool on)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}

bool toggled(GtkWidget* w)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

// controls -> widgets
void pushControls(ConfigDialogUi& ui)
{
    const DialogControls& c = ui.controls;
    ui.syncing = true;
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.modeList), c.selectedMode);
    setToggle(ui.showFps, c.showFps);
    setToggle(ui.showTime, c.showTime);
    setToggle(ui.exitOnMouseMove, c.exitOnMouseMove);
    setToggle(ui.antialias, c.antialias);
    setToggle(c.style24h ? ui.style24h : ui.style12h, true);
    setToggle(ui.enableMusic, c.enableMusic);
    setToggle(ui.useDesktop, c.useDesktopSettings);
    gtk_range_set_value(GTK_RANGE(ui.volume), c.volumePosition);
    gtk_range_set_value(GTK_RANGE(ui.gamma), c.gammaPosition);
    gtk_widget_set_sensitive(ui.volume, c.volumeEnabled);
    gtk_widget_set_sensitive(ui.volumeLabel, c.volumeEnabled);
    gtk_widget_set_sensitive(ui.modeList, c.modeListEnabled);
    gtk_widget_set_sensitive(ui.style12h, c.styleEnabled);
    gtk_widget_set_sensitive(ui.style24h, c.styleEnabled);
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(ui.interiorList));
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ui.interiorList), caption("the_demo_house").c_str());
    for (const std::string& name : c.interiors)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ui.interiorList), name.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.interiorList), c.interior);
    gtk_widget_set_sensitive(ui.interiorList, !c.interiors.empty());
    ui.syncing = false;
}

// widgets -> controls
void pullControls(ConfigDialogUi& ui)
{
    DialogControls& c = ui.controls;
    c.selectedMode = gtk_combo_box_get_active(GTK_COMBO_BOX(ui.modeList));
    c.useDesktopSettings = toggled(ui.useDesktop);
    c.enableMusic = toggled(ui.enableMusic);
    c.showFps = toggled(ui.showFps);
    c.showTime = toggled(ui.showTime);
    c.style12h = toggled(ui.style12h);
    c.style24h = toggled(ui.style24h);
    c.exitOnMouseMove = toggled(ui.exitOnMouseMove);
    c.antialias = toggled(ui.antialias);
    c.volumePosition = static_cast<int>(gtk_range_get_value(GTK_RANGE(ui.volume)));
    c.gammaPosition = static_cast<int>(gtk_range_get_value(GTK_RANGE(ui.gamma)));
    c.interior = std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(ui.interiorList)));
}

void reapChild(GPid pid, gint, gpointer)
{
    g_spawn_close_pid(pid);
}

void dispatch(ConfigDialogUi& ui, DialogEvent event)
{
    if (ui.syncing)
        return;
    pullControls(ui);
    DialogOutcome out = handleDialogEvent(event, ui.controls, gSettings);
    if (out.refreshControls)
        pushControls(ui);
    if (out.showAbout)
        gtk_widget_show_all(ui.aboutWindow);
    if (out.openWebSite) {
        int pid = openWebAddress(gWebSiteUrl);
        if (pid > 0)
            g_child_watch_add(static_cast<GPid>(pid), reapChild, nullptr);
    }
    if (out.quit && ui.runMode)
        *ui.runMode = core::RunMode::Quit;
}

template <DialogEvent E>
void onEvent(GtkWidget*, gpointer data)
{
    dispatch(*static_cast<ConfigDialogUi*>(data), E);
}

gboolean onDialogDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    dispatch(*static_cast<ConfigDialogUi*>(data), DialogEvent::CloseRequest);
    return TRUE;  // the window is destroyed when the mode ends
}

gboolean onAboutDelete(GtkWidget* window, GdkEvent*, gpointer)
{
    gtk_widget_hide(window);
    return TRUE;
}

void onAboutOk(GtkWidget*, gpointer data)
{
    gtk_widget_hide(static_cast<ConfigDialogUi*>(data)->aboutWindow);
}

void buildAboutBox(ConfigDialogUi& ui)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    ui.aboutWindow = window;
    gtk_window_set_title(GTK_WINDOW(window), caption("about").c_str());
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(ui.window));
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);

    GtkWidget* frame = groupBox("");
    GtkWidget* picture = sunkenPicture(701, 70, 70, &ui.aboutPicture);
    ui.aboutOk = gtk_button_new_with_label(caption("ok").c_str());
    std::vector<Placed> controls = {{frame, 7, 3, 210, 85}, {ui.aboutOk, 161, 67, 48, 14}};
    const int lineY[7] = {13, 23, 32, 42, 51, 61, 71};
    for (int i = 0; i < 7; ++i) {
        std::string text = platform::windows1251ToUtf8(gAboutLines[static_cast<std::size_t>(i)]);
        ui.aboutLines[i] = gtk_label_new(text.c_str());
        gtk_label_set_justify(GTK_LABEL(ui.aboutLines[i]), GTK_JUSTIFY_CENTER);
        controls.push_back({ui.aboutLines[i], 14, lineY[i], 140, 8});
    }
    addAll(GTK_FIXED(fixed), controls);
    // The lines are packed tightly (9 to 10 units apart); only their width decides the scale.
    Layout layout = fontLayout(window);
    std::vector<Placed> fitted;
    for (const Placed& c : controls)
        fitted.push_back({c.widget, c.x, c.y, c.w, c.widget == ui.aboutOk ? c.h : 0});
    fitControls(layout, fitted);
    for (const Placed& c : controls)
        place(GTK_FIXED(fixed), layout, c);
    // The picture at its own size, at the template's corner.
    gtk_fixed_put(GTK_FIXED(fixed), picture, layout.px(161), layout.py(14));
    gtk_widget_set_size_request(fixed, layout.px(kAboutWidthDu), layout.py(kAboutHeightDu));

    g_signal_connect(window, "delete-event", G_CALLBACK(onAboutDelete), &ui);
    g_signal_connect(ui.aboutOk, "clicked", G_CALLBACK(onAboutOk), &ui);
    gtk_widget_show_all(fixed);  // the window itself stays hidden
}

// Tab moves the focus for keyboard users, but Enter presses nothing: not the focused control,
// and never "OK" or "Cancel". The window sees the key before the focused control does.
gboolean onDialogKey(GtkWidget*, GdkEventKey* event, gpointer)
{
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return TRUE;
    default:
        return FALSE;
    }
}

void buildDialog(ConfigDialogUi& ui)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    ui.window = window;
    gtk_window_set_title(GTK_WINDOW(window), caption("screensaver_configuration").c_str());
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (GdkPixbuf* icon = pixbufFromResource(1)) {  // the program's icon
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
    }
    ui.fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), ui.fixed);

    ui.modeList = gtk_combo_box_text_new();
    for (const std::string& label : videoModeLabels())
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ui.modeList), label.c_str());
    ui.useDesktop = gtk_check_button_new_with_label(caption("use_desktop_settings").c_str());
    ui.volumeLabel = leftLabel(caption("master_volume:"));
    ui.volume = slider();
    ui.enableMusic = gtk_check_button_new_with_label(caption("enable_music").c_str());
    ui.gammaLabel = leftLabel(caption("gamma_control:"));
    ui.gamma = slider();
    ui.antialias = gtk_check_button_new_with_label(caption("anti-aliasing").c_str());
    ui.showFps = gtk_check_button_new_with_label(caption("show_fps").c_str());
    ui.showTime = gtk_check_button_new_with_label(caption("show_time").c_str());
    ui.style12h = gtk_radio_button_new_with_label(nullptr, caption("12h_style").c_str());
    ui.exitOnMouseMove = gtk_check_button_new_with_label(caption("exit_on_mouse_move").c_str());
    ui.style24h = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(ui.style12h),
                                                             caption("24h_style").c_str());
    GtkWidget* productsText =
        leftLabel(caption("visit_our_official_web-site_for_more_great_3D_screensavers"));
    ui.visit = gtk_button_new_with_label(caption("visit...").c_str());
    ui.about = gtk_button_new_with_label((caption("about") + "...").c_str());
    ui.restoreDefaults = gtk_button_new_with_label(caption("restore_defaults").c_str());
    ui.ok = gtk_button_new_with_label(caption("ok").c_str());
    ui.cancel = gtk_button_new_with_label(caption("cancel").c_str());
    ui.interiorList = gtk_combo_box_text_new();

    // Template order: group boxes first so the controls inside are drawn over them.
    const std::vector<Placed> controls = {
        {groupBox(caption("video_mode_selection")), 6, 7, 194, 40},
        {ui.modeList, 15, 17, 119, 13},  // the closed list; 84 units is its drop-down height
        {ui.useDesktop, 15, 32, 178, 12},
        {groupBox(caption("sound_control")), 6, 48, 194, 46},
        {ui.volumeLabel, 15, 62, 62, 10},
        {ui.volume, 83, 60, 104, 12},
        {ui.enableMusic, 15, 76, 87, 12},
        {groupBox(caption("graphics")), 6, 95, 194, 48},
        {ui.gammaLabel, 15, 115, 62, 10},
        {ui.gamma, 83, 113, 104, 12},
        {ui.antialias, 15, 129, 178, 12},
        {groupBox(caption("misc_options")), 202, 95, 149, 48},
        {ui.showFps, 209, 106, 74, 10},
        {ui.showTime, 289, 106, 58, 10},
        {ui.style12h, 297, 117, 47, 10},
        {ui.exitOnMouseMove, 209, 122, 82, 10},
        {ui.style24h, 297, 128, 45, 10},
        {groupBox(caption("products")), 6, 144, 345, 31},
        {productsText, 15, 157, 198, 8},
        {ui.visit, 218, 154, 61, 14},
        {ui.about, 284, 154, 61, 14},
        {groupBox(caption("interior")), 6, kInteriorRowDu, 345, 29},
        {ui.interiorList, 15, kInteriorRowDu + 12, 200, 13},
        {ui.restoreDefaults, 15, 216, 85, 14},
        {ui.ok, 218, 216, 61, 14},
        {ui.cancel, 283, 216, 61, 14},
    };
    addAll(GTK_FIXED(ui.fixed), controls);
    Layout layout = fontLayout(window);
    // Text decides the scale: widths of everything but the group boxes, heights of the labels,
    // check boxes and buttons. The misc options' rows are packed 11 to 12 units apart, and the
    // list and sliders may be taller than their boxes as the rows under them leave room.
    std::vector<Placed> fitted;
    for (const Placed& c : controls) {
        bool frame = GTK_IS_FRAME(c.widget);
        bool packedRow = c.x >= 202 && c.y >= 100 && c.y < 140;
        bool tall = GTK_IS_SCALE(c.widget) || GTK_IS_COMBO_BOX(c.widget);
        fitted.push_back({c.widget, c.x, c.y, frame ? 0 : c.w, frame || packedRow || tall ? 0 : c.h});
    }
    fitControls(layout, fitted);
    for (const Placed& c : controls)
        place(GTK_FIXED(ui.fixed), layout, c);
    // The picture at its own size at the template's corner, over the video and sound groups.
    gtk_fixed_put(GTK_FIXED(ui.fixed), sunkenPicture(2081, 208, 150, &ui.picture), layout.px(209), layout.py(2));

    const int width = layout.px(kDialogWidthDu);
    const int height = layout.py(kDialogHeightDu);
    gtk_widget_set_size_request(ui.fixed, width, height);

    // The bottom row goes up under the products group and the window gets shorter by as much:
    // 50 pixels of the template's own font, in this layout's scale.
    // The interior row takes its room out of that gap.
    const int shift = static_cast<int>(std::lround(kBottomRowShift * layout.unitY / kTemplateUnitY)) -
                      (layout.py(kInteriorRowDu + kInteriorRowHeightDu) - layout.py(kInteriorRowDu));
    gtk_widget_show_all(ui.fixed);
    for (GtkWidget* button : {ui.restoreDefaults, ui.ok, ui.cancel})
        moveControl(button, 0, -shift);
    gtk_widget_set_size_request(ui.fixed, width, height - shift);

    g_signal_connect(window, "delete-event", G_CALLBACK(onDialogDelete), &ui);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onDialogKey), &ui);
    g_signal_connect(ui.enableMusic, "toggled", G_CALLBACK(onEvent<DialogEvent::EnableMusicClicked>), &ui);
    g_signal_connect(ui.useDesktop, "toggled", G_CALLBACK(onEvent<DialogEvent::UseDesktopClicked>), &ui);
    g_signal_connect(ui.showTime, "toggled", G_CALLBACK(onEvent<DialogEvent::ShowTimeClicked>), &ui);
    g_signal_connect(ui.about, "clicked", G_CALLBACK(onEvent<DialogEvent::About>), &ui);
    g_signal_connect(ui.visit, "clicked", G_CALLBACK(onEvent<DialogEvent::Visit>), &ui);
    g_signal_connect(ui.restoreDefaults, "clicked", G_CALLBACK(onEvent<DialogEvent::RestoreDefaults>), &ui);
    g_signal_connect(ui.ok, "clicked", G_CALLBACK(onEvent<DialogEvent::Ok>), &ui);
    g_signal_connect(ui.cancel, "clicked", G_CALLBACK(onEvent<DialogEvent::Cancel>), &ui);
}

struct ShownHook {
    ConfigDialogUi* ui;
    const std::function<void(ConfigDialogUi&)>* hook;
};

gboolean runShownHook(gpointer data)
{
    auto* shown = static_cast<ShownHook*>(data);
    (*shown->hook)(*shown->ui);
    return G_SOURCE_REMOVE;
}

}  // namespace

bool runConfigDialog(core::RunMode& runMode, const std::function<void(ConfigDialogUi&)>& onShown)
{
    auto set = [](const char* name) { const char* v = std::getenv(name); return v && *v; };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        platform::showMessageBox("The configuration dialog needs a display (X11 or Wayland).");
        return false;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        platform::showMessageBox("The configuration dialog cannot open the display.");
        return false;
    }
    ConfigDialogUi ui;
    ui.runMode = &runMode;
    buildDialog(ui);
    gtk_widget_show(ui.window);
    // Both sliders run 0..100 and the list starts at its first entry, then the record is shown.
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.modeList), 0);
    buildAboutBox(ui);
    showSettings(gSettings, ui.controls);
    pushControls(ui);

    ShownHook shown{&ui, &onShown};
    if (onShown)
        g_idle_add(runShownHook, &shown);
    while (runMode == core::RunMode::Configure)
        gtk_main_iteration_do(TRUE);

    gtk_widget_destroy(ui.aboutWindow);
    gtk_widget_destroy(ui.window);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return true;
}

bool runConfigDialog(core::RunMode& runMode)
{
    return runConfigDialog(runMode, std::function<void(ConfigDialogUi&)>{});
}

}  // namespace velmora::settings
