// Shared by the page watchers' scripts (see page_watchers.py), which follow it in one module.
// Finds the element `selector` around `el` once the element is in the page (a widget's
// element is placed there after it renders), then calls `found(scope)`.
function withScope(el, selector, found) {
  const attach = (tries) => {
    const scope = el.isConnected && el.closest(selector);
    if (scope) found(scope);
    else if (tries > 0) setTimeout(() => attach(tries - 1), 100);
  };
  attach(50);
}

// Resolves once the page has applied what it heard from the kernel so far. The page hears a
// message at once, but unpacks a model's new state (a box's new children) on its own time,
// and makes or takes away the views of what changed only then: a message of the kernel that
// came after a change (a question about what the change replaced, a request to focus a new
// field, the answer to a press) finds the page as the kernel left it once this resolves.
// The views being made are waited for a while only: one that never ends (a script that
// failed) holds nothing up for good.
const VIEWS_WAIT_MS = 2000;

async function appliedSoFar(manager) {
  const found = Object.values((manager && manager._models) || {});
  const models = await Promise.all(found.map((model) => Promise.resolve(model).catch(() => null)));
  await Promise.allSettled(models.map((model) => model && model.state_change));
  const views = models.flatMap((model) => (model ? Object.values(model.views || {}) : []));
  await Promise.race([Promise.allSettled(views), new Promise((resolve) => setTimeout(resolve, VIEWS_WAIT_MS))]);
  await new Promise((resolve) => setTimeout(resolve, 20));  // the views taken away, their elements placed
}

// The event that FormOpening sends to the field it focuses once a form came, with
// {typed: true} when it put in the keys typed while the form loaded: the focus guard
// (page_watcher_focus_guard.js) takes it as the user's own input in that field.
const TOOK_OVER = "quorvex-took-over";
