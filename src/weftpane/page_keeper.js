// The page script of weftpane's PageKeeper, a widget without a face beside each grid.
//
// Sorts and filters apply to the whole frame in the kernel, and the page holds the rows
// that pass them. The page's header menus still hold every sort and filter (so that a
// column's icon, its dialog and "Clear This Filter" know them), but must not apply them
// again to the page's texts: they would compare texts, not values, on one page only.
//
// A number column's filter dialog reads what is typed as a number: a text that is none
// ("abc") becomes NaN, which reaches the kernel as nothing at all. The text as typed goes
// to the kernel instead, so that it can say which value it refused.
//
// A header menu names its column by its place among the names of the page's dataset,
// which the page reads as the keys of an object: in the order JavaScript gives them, names
// that read as an array index ("0", "12") before all others, so that the menus of a frame
// with such a name named other columns. The page names them in the order of its schema's
// fields, the order of the columns.

function typedTexts() {
  const shown = (input) => input.offsetParent !== null && getComputedStyle(input).visibility !== "hidden";
  return [...document.querySelectorAll(".ipydatagrid-filterMenu input[type=text]")].filter(shown)
    .map((input) => input.value);
}

function withTypedText(transform) {
  const notANumber = (value) => typeof value === "number" && Number.isNaN(value);
  if (!transform || transform.type !== "filter") return transform;
  const value = transform.value;
  const single = !Array.isArray(value);
  if (single ? !notANumber(value) : !value.some(notANumber)) return transform;
  const typed = typedTexts();
  if (typed.length !== (single ? 1 : value.length)) return transform;
  return { ...transform, value: single ? typed[0] : value.map((v, i) => (notANumber(v) ? typed[i] : v)) };
}

function namesInOrder(dataset) {
  const fields = dataset && dataset.schema && dataset.schema.fields;
  if (!fields || typeof dataset.setColumns !== "function") return;
  const names = fields.map((field) => field.name);
  if (names.every((name) => Object.prototype.hasOwnProperty.call(dataset.data, name))) dataset.setColumns(names);
}

function keepRows(dataModel) {
  if (!dataModel || dataModel.weftpaneKeepsRows) return;
  const state = dataModel._transformState;
  if (!state || typeof state.createView !== "function") return;
  dataModel.weftpaneKeepsRows = true;
  namesInOrder(dataModel._dataset);  // the dataset of each view of this data model
  const createView = state.createView.bind(state);
  state.createView = (dataset) => {
    const held = state._state;
    state._state = {};
    try { return createView(dataset); } finally { state._state = held; }
  };
  if (typeof dataModel.addTransform === "function") {
    const addTransform = dataModel.addTransform.bind(dataModel);
    dataModel.addTransform = (transform) => addTransform(withTypedText(transform));
  }
  if (state.activeTransforms.length) dataModel.currentView = state.createView(dataModel._dataset);
}

async function render({ model }) {
  const manager = model.widget_manager;
  if (!manager) return;
  const gridModel = await manager.get_model(model.get("grid")).catch(() => null);
  if (!gridModel) return;
  if (!gridModel.weftpaneKeepsRows) {
    // each new page makes a new data model, then gives it the transforms
    gridModel.weftpaneKeepsRows = true;
    const updateTransforms = gridModel.updateTransforms;
    gridModel.updateTransforms = function (...args) {
      keepRows(this.data_model);
      return updateTransforms.apply(this, args);
    };
  }
  keepRows(gridModel.data_model);
}

export default { render };
