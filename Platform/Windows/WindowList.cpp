// The window list in a few exchanges with the server, however many windows there are: every
// window's questions are sent together and their answers read afterwards, rather than each
// question waiting for its answer (the picker lists every second).

#include "Windows/WindowServer.h"

#include "ProcessName.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace vexo::windows {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, FreeReply>;

// A reply, or nothing when the server answered with an error (a window gone meanwhile). Errors are
// taken here so that none reaches Xlib's handler.
template <typename Reply, typename Cookie>
Owned<Reply> answer(xcb_connection_t* connection, Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                    Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Owned<Reply> reply(read(connection, cookie, &error));
    std::free(error);
    return error ? nullptr : std::move(reply);
}

Owned<xcb_get_property_reply_t> propertyAnswer(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    return answer(connection, xcb_get_property_reply, cookie);
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    return xcb_get_property(connection, 0, window, name, type, 0, 1 << 16);
}

std::string_view bytesOf(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

// WM_CLASS holds the instance name, a NUL, then the class name.
std::string className(const xcb_get_property_reply_t* reply) {
    std::string_view bytes = bytesOf(reply);
    std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) return {};
    bytes.remove_prefix(end + 1);
    return std::string(bytes.substr(0, bytes.find('\0')));
}

std::int32_t pidOf(const xcb_res_query_client_ids_reply_t* reply) {
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem > 0; xcb_res_client_id_value_next(&it))
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1)
            if (auto pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data)); pid > 0) return pid;
    return 0;
}

std::int32_t pidOf(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 4) return 0;
    std::uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply), sizeof pid);
    return static_cast<std::int32_t>(pid);
}

// The root's children, bottom to top: the window manager's stacking list when there is one.
std::vector<xcb_window_t> stackedWindows(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t stackingAtom) {
    auto stackingCookie = askProperty(connection, root, stackingAtom, XCB_ATOM_WINDOW);
    auto treeCookie = xcb_query_tree(connection, root);
    Owned<xcb_get_property_reply_t> stacking = propertyAnswer(connection, stackingCookie);
    Owned<xcb_query_tree_reply_t> tree = answer(connection, xcb_query_tree_reply, treeCookie);
    if (stacking && stacking->format == 32 && xcb_get_property_value_length(stacking.get()) > 0) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
        return {windows, windows + xcb_get_property_value_length(stacking.get()) / 4};
    }
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// What is asked of every viewable window with a class, and the atoms it is asked with.
struct Atoms {
    xcb_atom_t netName, utf8, netPid;
};

struct Questions {
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t place;
    xcb_get_property_cookie_t netName, name, netPid;
    std::optional<xcb_res_query_client_ids_cookie_t> owner;
};

Questions ask(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root, const Atoms& atoms, bool hasRes) {
    Questions questions{xcb_get_geometry(connection, window),
                        xcb_translate_coordinates(connection, window, root, 0, 0),
                        askProperty(connection, window, atoms.netName, atoms.utf8),
                        askProperty(connection, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY),
                        askProperty(connection, window, atoms.netPid, XCB_ATOM_CARDINAL),
                        std::nullopt};
    if (hasRes) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        questions.owner = xcb_res_query_client_ids(connection, 1, &spec);
    }
    return questions;
}

// The answers to `ask`, all read even when an early one says the window is gone.
std::optional<WindowInfo> answers(xcb_connection_t* connection, xcb_window_t window, const Questions& questions,
                                  std::string wmClass) {
    auto geometry = answer(connection, xcb_get_geometry_reply, questions.geometry);
    auto place = answer(connection, xcb_translate_coordinates_reply, questions.place);
    auto netName = propertyAnswer(connection, questions.netName);
    auto name = propertyAnswer(connection, questions.name);
    auto netPid = propertyAnswer(connection, questions.netPid);
    Owned<xcb_res_query_client_ids_reply_t> owner;
    if (questions.owner) owner = answer(connection, xcb_res_query_client_ids_reply, *questions.owner);
    if (!geometry || !place) return std::nullopt;
    WindowInfo info;
    info.id = window;
    info.viewable = true;
    info.wmClass = std::move(wmClass);
    info.title = std::string(bytesOf(netName.get()));
    if (info.title.empty()) info.title = std::string(bytesOf(name.get()));
    info.frame = {static_cast<double>(place->dst_x), static_cast<double>(place->dst_y),
                  static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
    info.pid = pidOf(owner.get());
    if (info.pid <= 0) info.pid = pidOf(netPid.get());
    info.processName = processName(info.pid);
    return info;
}

}  // namespace

std::vector<WindowInfo> WindowServer::list() {
    Display* display = static_cast<Display*>(display_);
    xcb_connection_t* connection = XGetXCBConnection(display);
    const xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(display));
    // Xlib keeps the atoms it has interned: only the first list asks the server for them.
    const Atoms atoms{static_cast<xcb_atom_t>(XInternAtom(display, "_NET_WM_NAME", False)),
                      static_cast<xcb_atom_t>(XInternAtom(display, "UTF8_STRING", False)),
                      static_cast<xcb_atom_t>(XInternAtom(display, "_NET_WM_PID", False))};
    const xcb_atom_t stackingAtom = static_cast<xcb_atom_t>(XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False));
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
    const bool hasRes = res && res->present;

    const std::vector<xcb_window_t> stacked = stackedWindows(connection, root, stackingAtom);

    // First whether each is shown and has a class, then the rest of the shown ones.
    struct Candidate {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t wmClass;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(stacked.size());
    for (xcb_window_t window : stacked)
        candidates.push_back({xcb_get_window_attributes(connection, window),
                              askProperty(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)});
    struct Shown {
        xcb_window_t window;
        std::string wmClass;
        Questions questions;
    };
    std::vector<Shown> shown;
    for (std::size_t i = 0; i < stacked.size(); ++i) {
        auto attributes = answer(connection, xcb_get_window_attributes_reply, candidates[i].attributes);
        std::string wmClass = className(propertyAnswer(connection, candidates[i].wmClass).get());
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || wmClass.empty()) continue;
        shown.push_back({stacked[i], std::move(wmClass), {}});
    }
    std::ranges::reverse(shown);  // front to back
    for (Shown& window : shown) window.questions = ask(connection, window.window, root, atoms, hasRes);

    std::vector<WindowInfo> windows;
    windows.reserve(shown.size());
    for (Shown& window : shown)
        if (std::optional<WindowInfo> info = answers(connection, window.window, window.questions, std::move(window.wmClass)))
            windows.push_back(std::move(*info));
    return windows;
}

}  // namespace vexo::windows
