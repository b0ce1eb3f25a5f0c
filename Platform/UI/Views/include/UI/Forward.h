#pragma once

// Declarations of the view layer's types, for headers that only refer to them.

namespace vexo::ui {

class Color;
class Element;
class EnvironmentValues;
class HostingView;
class NativeView;
class NativeWindow;
class Rendered;
class RenderedTree;
class View;
class ViewVisibility;
struct Font;
struct FontSpec;
struct LinearGradient;
struct Shape;
struct ViewNode;
template <class T> class Binding;
template <class T> class State;

}  // namespace vexo::ui
