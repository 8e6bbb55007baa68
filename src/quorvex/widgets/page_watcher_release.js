// ReleaseWatch: tells the kernel once the page has let go of the widgets it asks about, so
// that the kernel can close them without the page missing them. The page lets go of a widget
//  - once it has run the widget's page script, if it brings one: anywidget loads a widget's
//    script once the widget reached the page, shown or not, and a widget closed before its
//    script has run leaves anywidget waiting for it, which reports "Failed to initialize
//    model" two seconds later (anywidget's own wait for a widget's script: host.getWidget);
//  - once it shows the widget nowhere: a widget the page still shows stays as it is;
//  - and it sends nothing more for it: what waited to be sent has left (ipywidgets sends a
//    widget's changes one at a time) and the kernel has handled it, and later changes stay in
//    the page (a figure whose drawing ends after its view went sends its sizes then). The
//    kernel may handle a widget's messages on another thread than the watch's answer (the
//    page's widget messages may run on a kernel subshell, and a widget's go where the kernel
//    last spoke for it): sent is not yet handled.
// What the page heard before a question is applied before it is answered (appliedSoFar, in
// page_watcher_scope.js): answered earlier, the question would find the widgets asked about
// shown still, and the kernel would close widgets whose views the page is taking away.
// The kernel asks {type: "release?", token, models, scripted} (the model ids, those with a
// page script among them) and hears {type: "released", token, counts}: the views this page
// counts of those it still has changes on their way for (_view_count, as it sends it). The
// kernel has handled what the page sent for the others (and for the watch, whose messages go
// in order), and waits for the views it counts of those named, and for no other: a page
// reloaded (or another page on the same notebook) counted the rest, and what a page never
// loaded it cannot be loading. {type: "open", models}: the kernel keeps these after all, and
// their changes go to it again.

const settled = () => new Promise((resolve) => setTimeout(resolve, 20));

async function scriptRan(model, host, id) {
  for (;;) {
    try {
      await host.getWidget("anywidget:" + id);
      return;
    } catch (error) {
      // closed meanwhile, or no script after all: nothing to wait for; else still loading
      // when the host's wait ran out: wait again
      if (!model.comm || String(error).includes("No binding")) return;
    }
  }
}

async function release(manager, host, id, scripted) {
  const model = await manager.get_model(id).catch(() => null);
  if (!model || !model.comm) return;  // never in this page, or gone from it
  if (scripted && host) await scriptRan(model, host, id);
  await Promise.allSettled(Object.values(model.views || {}));  // views being made or taken away
  if (!model.comm || Object.keys(model.views || {}).length) return;  // still shown here
  model.comm_live = false;  // ipywidgets sends no change of a model whose comm is not live
  // sent once the kernel has the one before, and handled once the kernel said it is idle for it
  while (model.comm && (model._msg_buffer || model._pending_msgs > 0)) await settled();
}

// The views this page counts of the models `ids` that it has and still sends changes of: model id -> count.
async function viewCounts(manager, ids) {
  const counts = {};
  const models = await Promise.all(ids.map((id) => manager.get_model(id).catch(() => null)));
  ids.forEach((id, at) => {
    const model = models[at];
    const count = model && model.comm && (model._msg_buffer || model._pending_msgs > 0) && model.get("_view_count");
    if (typeof count === "number") counts[id] = count;
  });
  return counts;
}

// The page's widget host (anywidget's host.getWidget), known from the watch's first view.
let pageHost = null;

// The questions are heard by the watch's model, not by one of its views: a watch whose view
// the page has just taken away (a cell's output cleared as the cell runs again) still
// answers for what that view showed.
function initialize({ model }) {
  keepLateMessages(model);
  const manager = model.widget_manager;
  const asked = async (content) => {
    if (!content || !manager) return;
    if (content.type === "release?") {
      await appliedSoFar(manager);
      const scripted = new Set(content.scripted);
      await Promise.all(content.models.map((id) => release(manager, pageHost, id, scripted.has(id))));
      model.send({ type: "released", token: content.token, counts: await viewCounts(manager, content.models) });
    } else if (content.type === "open") {
      for (const id of content.models) {
        const kept = await manager.get_model(id).catch(() => null);
        if (kept && kept.comm) kept.comm_live = true;
      }
    }
  };
  model.on("msg:custom", asked);
  return () => model.off("msg:custom", asked);
}

function render({ model, el, host }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  if (host) pageHost = host;
}

export default { initialize, render };
