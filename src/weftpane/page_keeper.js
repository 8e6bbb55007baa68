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
//
// Each new page of rows (a sort, a filter, a turn of the rows, a step) comes as a new data
// model, and the grid scrolls back to its first column whenever it is given one. So the
// keeper notes the columns each view of the grid shows before it takes the new model, and
// shows them again once the model and the page's column widths are in place: the first
// column on screen stays where it was while the page holds it (under its new name when a step
// renamed it, as the kernel tells with the page), and another page of columns shows its first
// column. The kernel asks for a column to be scrolled into view (a step's
// new column) through "reveal", once the page holds it.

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

function bodyNames(grid) {
  const dataModel = grid.dataModel;
  if (!dataModel) return [];
  const levels = dataModel.rowCount("column-header");
  const names = [];
  for (let i = 0; i < dataModel.columnCount("body"); i++) {
    const parts = [];
    for (let level = 0; level < levels; level++) parts.push(String(dataModel.data("column-header", level, i)));
    names.push(parts.join("\u0000"));
  }
  return names;
}

// the grids (lumino's, one per view) that show the data grid model, as their views arrive
function watchViews(gridModel) {
  const seen = gridModel.weftpaneViewsSeen || (gridModel.weftpaneViewsSeen = new WeakSet());
  const grids = gridModel.weftpaneGrids || (gridModel.weftpaneGrids = new Set());
  for (const promise of Object.values(gridModel.views || {})) {
    if (!promise || seen.has(promise)) continue;
    seen.add(promise);
    Promise.resolve(promise).then((view) => {
      const grid = view && view.grid && view.grid.grid;
      if (!grid) return;
      grid.weftpaneNames = bodyNames(grid);
      grids.add(grid);
    }, () => {});
  }
  for (const grid of grids) if (grid.isDisposed) grids.delete(grid);
  return grids;
}

// The grid model gives the new page to the data model shown before it makes a new one: the
// names of the columns shown are those the grid was last seen with.
function placeOf(grid) {
  const names = grid.weftpaneNames || bodyNames(grid);
  const x = grid.scrollX;
  const first = x > 0 ? grid.columnAt("body", x) : 0;
  if (first < 0 || first >= names.length) return { names, first: null, within: 0 };
  return { names, first: names[first], within: x - grid.columnOffset("body", first) };
}

// `renamed`: {a column's name before: its name now} of the columns that the last new frame
// renamed in place, which the kernel tells before that frame's first page comes
function showPlace(grid, place, renamed) {
  if (grid.isDisposed || !grid.dataModel) return;
  const names = bodyNames(grid);
  grid.weftpaneNames = names;
  let column = place.first === null ? -1 : names.indexOf(place.first);
  if (column < 0 && place.first !== null && Object.prototype.hasOwnProperty.call(renamed, place.first)) {
    column = names.indexOf(renamed[place.first]);  // the column the user looked at, renamed
  }
  if (column >= 0) {
    const within = Math.min(place.within, Math.max(grid.columnSize("body", column) - 1, 0));
    grid.scrollTo(grid.columnOffset("body", column) + within, 0);
  } else {
    grid.scrollTo(0, 0);  // the grid's scroll bar may still stand where it stood
  }
  revealAsked(grid);
}

// scrolls the column the kernel asked for into view, once the grid shows it
function revealAsked(grid) {
  const asked = grid.weftpaneReveal;
  if (!asked || grid.isDisposed || !grid.dataModel) return;
  const column = bodyNames(grid).indexOf(asked);
  if (column < 0) return;
  grid.weftpaneReveal = null;
  // as the grid's scrollToColumn does, from where the grid was last asked to scroll (its
  // scroll bar's value), not from where it has scrolled so far
  const left = grid.columnOffset("body", column);
  const right = left + grid.columnSize("body", column);
  const x = grid.scrollX;
  if (left < x) grid.scrollTo(left, grid.scrollY);
  else if (right > x + grid.pageWidth) grid.scrollTo(right - grid.pageWidth, grid.scrollY);
}

// The kernel names the renderers of the page's columns (the numbers' right alignment), anew
// with each page of columns. The views of the data grid take a new set of renderers only on
// the model's "change" event, which does not come for the page's changes: they kept those of
// the first page of columns. So each view takes them here, as it would there.
function takeRenderers(gridModel) {
  for (const promise of Object.values(gridModel.views || {})) {
    Promise.resolve(promise).then((view) => {
      if (!view || typeof view.updateRenderers !== "function" || view.isDisposed) return;
      view.updateRenderers().then(() => {
        if (view.isDisposed) return;
        view.updateGridStyle();
        view.updateGridRenderers();
      });
    }, () => {});
  }
}

// called as the grid model takes a new data model, before its views are given it
function keepPlaces(gridModel) {
  const keeper = gridModel.weftpaneKeeper;
  const renamed = (keeper && keeper.get("renamed")) || {};
  for (const grid of watchViews(gridModel)) {
    if (!grid.dataModel || grid.dataModel === gridModel.data_model) continue;
    const place = placeOf(grid);
    // after the views took the new model, and the rest of the same message (the widths)
    queueMicrotask(() => showPlace(grid, place, renamed));
  }
}

async function render({ model }) {
  const manager = model.widget_manager;
  if (!manager) return;
  const gridModel = await manager.get_model(model.get("grid")).catch(() => null);
  if (!gridModel) return;
  gridModel.weftpaneKeeper = model;
  if (!gridModel.weftpaneKeepsRows) {
    // each new page makes a new data model, then gives it the transforms
    gridModel.weftpaneKeepsRows = true;
    const updateTransforms = gridModel.updateTransforms;
    gridModel.updateTransforms = function (...args) {
      keepRows(this.data_model);
      keepPlaces(this);
      return updateTransforms.apply(this, args);
    };
  }
  keepRows(gridModel.data_model);
  watchViews(gridModel);
  if (!gridModel.weftpaneTakesRenderers) {
    gridModel.weftpaneTakesRenderers = true;
    gridModel.on("change:renderers", () => takeRenderers(gridModel));
  }
  model.on("change:reveal", () => {
    const [name] = model.get("reveal") || [];
    if (typeof name !== "string") return;
    for (const grid of watchViews(gridModel)) {
      grid.weftpaneReveal = name;
      revealAsked(grid);  // else once the page that holds it arrives
    }
  });
}

export default { render };
