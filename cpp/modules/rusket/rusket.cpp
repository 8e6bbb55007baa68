// quorvex.views.rusket: the view that shows any object as the notebook displays it.
#include <qvx/pyclass.hpp>

using namespace qvx;

namespace {

Module mod;
handle Rusket;  // the class as created (module globals may be patched later)

Obj g(const char* name) { return mod.get(name); }

constexpr const char* RUSKET_DOC =
    "View to display the output or representation of an object.\n"
    "\n"
    ":param object_: the object to show\n"
    ":param notification: widget with an optional notification";

// The object is formatted once, here: later changes to it do not show.
void rusket_init(Obj self, Obj object_, Obj notification, nb::kwargs kwargs) {
    super(Rusket, self).attr("__init__")(**kwargs);
    self.attr("output") = g("widgets").attr("Output")();
    self.attr("output").attr("append_display_data")(object_);
    self.attr("notification") = notification;
}

void rusket_render(Obj self) {
    self.attr("set_title")("Rusket");
    self.attr("set_content")(self.attr("notification"), self.attr("output"));
}

}  // namespace

NB_MODULE(rusket, m) {
    mod = init_module(m);
    mod.set("widgets", import("ipywidgets"));
    mod.set("Viewable", import_from("quorvex.helper", "Viewable"));

    // one widget, shared by every default: the part of no view, so no closing asks about it
    Obj empty_notification =
        import_from("quorvex.widgets", "share_between_views")(g("widgets").attr("HTML")(""));
    Rusket = Class(mod, "Rusket", {g("Viewable")})
        .doc(RUSKET_DOC)
        .def("__init__", &rusket_init, "object_"_a, "notification"_a = empty_notification, "kwargs"_a)
        .def("render", &rusket_render)
        .finish()
        .release();  // kept for the interpreter's lifetime
}
