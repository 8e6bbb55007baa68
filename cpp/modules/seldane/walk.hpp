// The walk over what a widget holds: the widgets inside a value, through its lists, tuples and
// dicts at any depth (see quorvex.helper.closing.walk).
#pragma once

#include <qvx/pyclass.hpp>

namespace seldane {

// The widgets (instances of `widget_class`) in `value`: itself, or inside lists, tuples and dicts,
// each container read once however it nests, in the order they stand. A dict that names a
// widget by "model_id" (an output that shows one) gives the open widget of `registry` (model id
// -> widget); dicts whose id is in `opaque` and namespaces (dicts holding "__builtins__") are not
// looked into. No Python code runs but the keys' comparisons of a dict looked up.
qvx::Obj widgets_in(qvx::Obj value, qvx::Obj opaque, qvx::Obj widget_class, qvx::Obj registry);

}  // namespace seldane
