// The program's script in a page of the editor's browser. It runs in an
// isolated world (the page's own scripts cannot see or change it) and does
// every read and write of the page's document model for the program:
//
//  - C++ sends batches of operations as one JSON text ({"g": generation,
//    "ops": [[name, args...], ...]}); they are carried out in order.
//  - Answers go back as JSON texts together with the generation and the
//    number of the request, so that C++ can drop answers of a page that is
//    gone.
//  - Elements are known to C++ by handles from this script's registry, never
//    by anything the page could write.
//  - Submits and resets of the page's forms are held until C++ releases them
//    by their token; a released submit goes out with the button that made it.
//    Only a submit the user started (a click on a submit button, Enter in a
//    field) is held: one the page's own script starts goes its way and never
//    brings up the program's questions.
//  - A secret or personal value of the project goes only into a field the
//    user can see; one the user cannot see is left empty.
//  - The link marks never touch a field's value: a colour and a label laid
//    over the field, so that nothing the page sends can carry a caption.
//  - Forms in open shadow roots are forms like the others.
//  - Forms and fields that the page builds after the program read its forms
//    are announced, so that C++ reads them too.
(function () {
  'use strict';
  if (window.__nuvaBridge) return;
  var state = (window.__nuvaBridge = { status: 'connecting' });

  var nonce = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var gen = 0;
  var bridge = null;
  var registry = [null];
  var handles = new WeakMap();
  var held = new Map();
  var nextToken = 1;
  var passing = null;
  // Forms and fields C++ has read; a form or field that is not among them
  // came after the last analysis.
  var reported = new WeakSet();
  var analysedGen = 0;
  // The link marks of text fields: read-only only while the program edits
  // the engine, so that in browse mode the user can type into them.
  var editing = false;
  var marked = new Set();

  function handleOf(node) {
    var h = handles.get(node);
    if (!h) {
      h = registry.length;
      registry.push(node);
      handles.set(node, h);
    }
    return h;
  }
  function nodeOf(h) {
    return h > 0 && h < registry.length ? registry[h] : null;
  }
  function attr(el, name) {
    return el.hasAttribute(name) ? el.getAttribute(name) : null;
  }
  function lowerType(el) {
    var t = attr(el, 'type');
    return t === null ? null : t.toLowerCase();
  }

  // ---- open shadow roots: their forms and fields belong to the page too
  var watchedRoots = new WeakSet();
  // The open shadow roots of the page, nested ones too, in tree order.
  function shadowRoots() {
    var roots = [];
    function scan(root) {
      var all = root.querySelectorAll('*');
      for (var i = 0; i < all.length; i++) {
        var sr = all[i].shadowRoot;
        if (sr) {
          roots.push(sr);
          watchRoot(sr);
          scan(sr);
        }
      }
    }
    scan(document);
    return roots;
  }
  // The page's forms: those of the document first (their numbers stay
  // those of a page without shadow roots), then those of its shadow roots.
  function allForms() {
    var forms = Array.prototype.slice.call(document.forms);
    var roots = shadowRoots();
    for (var r = 0; r < roots.length; r++) {
      var found = roots[r].querySelectorAll('form');
      for (var f = 0; f < found.length; f++) forms.push(found[f]);
    }
    return forms;
  }
  // Every element of the page, inside open shadow roots too.
  function allElements() {
    var list = Array.prototype.slice.call(document.querySelectorAll('*'));
    var roots = shadowRoots();
    for (var r = 0; r < roots.length; r++)
      list = list.concat(Array.prototype.slice.call(roots[r].querySelectorAll('*')));
    return list;
  }
  // The element's parent, across the border of a shadow root.
  function composedParent(node) {
    if (node.parentElement) return node.parentElement;
    var p = node.parentNode;
    return p && p.host ? p.host : null;
  }
  // The topmost element at a point of the view, inside open shadow roots.
  function deepHit(x, y) {
    var hit = document.elementFromPoint(x, y);
    while (hit && hit.shadowRoot) {
      var inner = hit.shadowRoot.elementFromPoint(x, y);
      if (!inner || inner === hit) break;
      hit = inner;
    }
    return hit;
  }
  function deepActive() {
    var el = document.activeElement;
    while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
    return el;
  }

  function noValidate() {
    var forms = allForms();
    for (var i = 0; i < forms.length; i++) forms[i].noValidate = true;
  }

  // ---- analysis: the forms of the page and their fields, as raw data
  function options(sel) {
    var list = [];
    for (var i = 0; i < sel.options.length; i++) {
      var o = sel.options[i];
      if (o.hasAttribute('dummy')) continue;
      list.push([o.text, o.value]);
    }
    return list;
  }
  function analyse() {
    // Colours set by attributes would hide the program's highlighting.
    var coloured = document.querySelectorAll('[bgcolor],[text]');
    for (var c = 0; c < coloured.length; c++) {
      coloured[c].removeAttribute('bgcolor');
      coloured[c].removeAttribute('text');
    }
    noValidate();
    var texts = [];
    var textIndex = new Map();
    function parentText(el) {
      var p = el.parentElement;
      if (!p) return -1;
      var i = textIndex.get(p);
      if (i === undefined) {
        i = texts.length;
        texts.push(p.innerText || '');
        textIndex.set(p, i);
      }
      return i;
    }
    var forms = [];
    var all = allForms();
    for (var f = 0; f < all.length; f++) {
      var form = all[f];
      if (!(form instanceof HTMLFormElement)) continue;
      var fields = [];
      var els = form.elements;
      for (var e = 0; e < els.length; e++) {
        var el = els[e];
        var tag = el.tagName;
        var item = { h: handleOf(el), tag: tag, name: el.name || '' };
        if (tag === 'INPUT') {
          item.type = lowerType(el);
          item.value = el.value;
          item.maxLength = el.maxLength > 0 ? el.maxLength : 0;
          if (item.type === 'radio' || item.type === 'checkbox') item.pt = parentText(el);
        } else if (tag === 'TEXTAREA') {
          item.value = el.value;
          item.maxLength = el.maxLength > 0 ? el.maxLength : 0;
        } else if (tag === 'SELECT') {
          item.value = el.value;
          item.multiple = el.multiple;
          item.size = el.size;
          item.options = options(el);
        } else {
          continue;
        }
        reported.add(el);
        fields.push(item);
      }
      reported.add(form);
      forms.push({
        h: handleOf(form),
        action: attr(form, 'action') || '',
        method: form.method || '',
        bg: form.style.backgroundColor,
        color: form.style.color,
        fields: fields,
      });
    }
    analysedGen = gen;
    return { url: location.href, title: document.title, forms: forms, texts: texts };
  }

  // ---- forms the page builds later
  function isField(el) {
    return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT';
  }
  function somethingNew() {
    var forms = allForms();
    for (var f = 0; f < forms.length; f++) {
      var form = forms[f];
      if (!reported.has(form)) return true;
      var els = form.elements;
      for (var e = 0; e < els.length; e++) if (isField(els[e]) && !reported.has(els[e])) return true;
    }
    return false;
  }
  var changeTimer = 0;
  function pageChanged() {
    scheduleLabels();
    // Read once the page's script has done its work: many changes in a row
    // are one announcement.
    if (changeTimer || !bridge || gen === 0 || analysedGen !== gen) return;
    changeTimer = setTimeout(function () {
      changeTimer = 0;
      if (bridge && gen !== 0 && analysedGen === gen && somethingNew()) bridge.formsChanged(gen);
    }, 50);
  }
  var observer = new MutationObserver(pageChanged);
  // A shadow root's changes are its own: each is watched for forms built
  // later and for the submits and resets of its forms, which do not leave it.
  function watchRoot(root) {
    if (watchedRoots.has(root)) return;
    watchedRoots.add(root);
    observer.observe(root, { childList: true, subtree: true });
    root.addEventListener('submit', function (e) { hold('submit', e); }, true);
    root.addEventListener('reset', function (e) { hold('reset', e); }, true);
  }

  // ---- what lies under a point of the view
  // The form an element belongs to: its form owner (which also knows fields
  // tied to a form by their "form" attribute), else the form around it.
  function formOf(el) {
    var owner = el.form instanceof HTMLFormElement ? el.form : null;
    if (!owner && el.closest) owner = el.closest('form');
    return owner ? handleOf(owner) : 0;
  }
  // The text of a selection as the page writes it: its characters as they
  // stand in the source (not as a style shows them, upper-cased say),
  // without scripts and styles, blanks and line breaks as one blank.
  var blockTags = /^(ADDRESS|ARTICLE|ASIDE|BLOCKQUOTE|BR|CAPTION|DD|DIV|DL|DT|FIELDSET|FIGCAPTION|FIGURE|FOOTER|FORM|H[1-6]|HEADER|HR|LI|MAIN|NAV|OL|P|PRE|SECTION|TABLE|TBODY|TD|TFOOT|TH|THEAD|TR|UL)$/;
  function sourceText(node, out) {
    if (node.nodeType === 3) {
      out.push(node.nodeValue);
      return;
    }
    if (node.nodeType !== 1 && node.nodeType !== 11) return;
    var block = false;
    if (node.nodeType === 1) {
      if (/^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE)$/.test(node.tagName)) return;
      block = blockTags.test(node.tagName);
    }
    if (block) out.push(' ');
    for (var c = node.firstChild; c; c = c.nextSibling) sourceText(c, out);
    if (block) out.push(' ');
  }
  function describe(el, withContext) {
    var d = { h: 0, tag: '' };
    if (el && el.nodeType === 1) {
      d.h = handleOf(el);
      d.tag = el.tagName;
      d.type = lowerType(el);
      d.name = el.getAttribute('name') || '';
      d.value = 'value' in el ? String(el.value) : '';
      d.defaultValue = 'defaultValue' in el ? String(el.defaultValue) : '';
      d.maxLength = el.maxLength > 0 ? el.maxLength : 0;
      d.cols = el.cols || 0;
      d.rows = el.rows || 0;
      d.multiple = !!el.multiple;
      d.checked = !!el.checked;
      d.veltroform = attr(el, 'veltroform');
      d.veltroindex = attr(el, 'veltroindex');
      d.veltrouser = attr(el, 'veltrouser');
      d.form = formOf(el);
      if (el.tagName === 'SELECT') {
        d.options = [];
        for (var i = 0; i < el.options.length; i++) {
          var o = el.options[i];
          d.options.push([o.text, o.value, o.hasAttribute('dummy'), o.selected]);
        }
      }
    }
    if (withContext) {
      var s = window.getSelection();
      d.selectionType = s ? s.type : '';
      d.selection = '';
      d.selectionText = '';
      d.selectionSource = '';
      if (s && s.rangeCount > 0 && s.type === 'Range') {
        var box = document.createElement('div');
        var source = [];
        for (var r = 0; r < s.rangeCount; r++) {
          var part = s.getRangeAt(r).cloneContents();
          sourceText(part, source);
          box.appendChild(part);
        }
        d.selection = box.innerHTML;
        d.selectionText = s.toString();
        d.selectionSource = source.join('').replace(/\s+/g, ' ').trim();
      }
      d.frames = [];
      for (var k = 0; k < window.frames.length; k++) {
        try {
          d.frames.push(String(window.frames[k].location.href));
        } catch (err) {
          d.frames.push(null);
        }
      }
    }
    return d;
  }

  // ---- the link mark of a field: a colour, and a label laid over it
  // The labels live in a closed shadow root of their own on top of the
  // page: the page's scripts cannot read them, its styles cannot reach them,
  // and the mouse goes through them to the field. A field's value is never
  // touched, so that no way of sending the form (the page's own script
  // included) can carry a caption.
  var overlay = null;
  var labels = new Map();  // field -> { label, caption, select, filled }
  function important(el, props) {
    for (var k in props) el.style.setProperty(k, props[k], 'important');
  }
  function overlayRoot() {
    if (overlay && overlay.host.isConnected) return overlay.root;
    var host = overlay ? overlay.host : document.createElement('div');
    important(host, {
      position: 'absolute', left: '0px', top: '0px', width: '0px', height: '0px', margin: '0px',
      padding: '0px', border: '0px', overflow: 'visible', 'z-index': '2147483647',
      'pointer-events': 'none', display: 'block', visibility: 'visible', opacity: '1',
      transform: 'none', filter: 'none',
    });
    if (!overlay) overlay = { host: host, root: host.attachShadow({ mode: 'closed' }) };
    document.documentElement.appendChild(host);
    return overlay.root;
  }
  function textField(el) {
    return el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && el.type !== 'radio' && el.type !== 'checkbox');
  }
  // A label shows while the program edits the engine (until it filled the
  // field); in browse mode only over an empty text field the user is not
  // typing into, as a hint that vanishes at the first key.
  function labelShown(el, info) {
    if (!el.isConnected || info.filled) return false;
    if (editing) return true;
    return textField(el) && el.value === '' && deepActive() !== el;
  }
  var labelTimer = 0;
  function scheduleLabels() {
    if (labelTimer || labels.size === 0) return;
    labelTimer = setTimeout(function () {
      labelTimer = 0;
      placeLabels();
    }, 16);
  }
  function placeLabels() {
    if (labels.size === 0) return;
    overlayRoot();
    var base = overlay.host.getBoundingClientRect();
    var places = [];
    labels.forEach(function (info, el) {
      if (!el.isConnected) {
        info.label.remove();
        labels.delete(el);
        return;
      }
      var show = labelShown(el, info);
      places.push([info, show, show ? el.getBoundingClientRect() : null]);
    });
    places.forEach(function (p) {
      var info = p[0], r = p[2];
      if (!p[1] || r.width < 6 || r.height < 6) {
        info.label.style.setProperty('display', 'none', 'important');
        return;
      }
      important(info.label, {
        display: 'block',
        left: (r.left - base.left + 2) + 'px',
        top: (r.top - base.top + 2) + 'px',
        width: (r.width - 4) + 'px',
        height: (r.height - 4) + 'px',
        'line-height': info.multiLine ? '1.3' : (r.height - 4) + 'px',
      });
    });
  }
  function showLabel(el, text) {
    var root = overlayRoot();
    var info = labels.get(el);
    if (!info) {
      var label = document.createElement('div');
      important(label, {
        position: 'absolute', margin: '0px', padding: '0px 3px', 'box-sizing': 'border-box',
        overflow: 'hidden', 'white-space': 'nowrap', 'text-overflow': 'ellipsis',
        font: '12px sans-serif', color: 'rgb(0, 0, 0)', background: 'rgb(0, 255, 0)',
        'pointer-events': 'none', 'text-align': 'left', 'text-transform': 'none',
      });
      root.appendChild(label);
      info = { label: label };
      labels.set(el, info);
    }
    info.filled = false;
    info.multiLine = el.tagName === 'TEXTAREA';
    info.label.textContent = text;
    placeLabels();
  }
  // The marks as the user sees them, for the program's own world only: the
  // page's scripts never see this object.
  state.marks = function () {
    placeLabels();
    var out = [];
    labels.forEach(function (info, el) {
      out.push({ name: el.name || '', text: info.label.textContent,
                 shown: info.label.style.display !== 'none' });
    });
    return out;
  };
  function hideLabel(el) {
    var info = labels.get(el);
    if (!info) return;
    info.label.remove();
    labels.delete(el);
  }
  function labelFilled(el) {
    var info = labels.get(el);
    if (!info) return;
    info.filled = true;
    placeLabels();
  }
  window.addEventListener('resize', scheduleLabels, true);
  document.addEventListener('scroll', scheduleLabels, { capture: true, passive: true });
  document.addEventListener('focusin', scheduleLabels, true);
  document.addEventListener('focusout', scheduleLabels, true);
  document.addEventListener('input', scheduleLabels, true);
  document.addEventListener('transitionend', scheduleLabels, true);
  // Layouts change without any event (fonts, pictures, a page's animation).
  setInterval(function () {
    if (labels.size > 0) placeLabels();
  }, 500);

  function markText(el, linked) {
    if (linked) marked.add(el);
    else marked.delete(el);
    el.readOnly = linked && editing;
  }
  function setEditing(on) {
    editing = !!on;
    marked.forEach(function (el) {
      if (el.isConnected) el.readOnly = editing;
      else marked.delete(el);
    });
    placeLabels();
  }
  // Ticks the option buttons of the field's name whose value is the one
  // wanted (a radio button: chooses it); the others of a check box name are
  // cleared. A radio group without that value stays as it is.
  function check(el, wanted) {
    var type = (el.type || '').toLowerCase();
    if (el.tagName !== 'INPUT' || (type !== 'radio' && type !== 'checkbox')) return;
    var want = String(wanted).trim().toLowerCase();
    var group = el.form && el.name
      ? Array.prototype.filter.call(el.form.elements, function (b) {
          return b.tagName === 'INPUT' && (b.type || '').toLowerCase() === type && b.name.toLowerCase() === el.name.toLowerCase();
        })
      : [el];
    var any = group.some(function (b) { return b.value.trim().toLowerCase() === want; });
    if (type === 'radio' && !any) return;
    group.forEach(function (b) {
      var match = want !== '' && b.value.trim().toLowerCase() === want;
      if (type === 'radio') {
        if (match) b.checked = true;
      } else {
        b.checked = match;
      }
    });
  }
  function mark(el, caption, linked, user) {
    el.style.backgroundColor = linked ? 'rgb(0, 255, 0)' : 'rgb(255, 255, 255)';
    var own = el.getAttribute('veltrouser') || '';
    var text = linked && own !== '' ? caption + ' (' + user + ')' : caption;
    var tag = el.tagName;
    if (tag === 'INPUT' && (el.type === 'radio' || el.type === 'checkbox')) {
      // An option button keeps the value the page submits for it. The
      // browser paints no background for it: an outline marks it.
      // The buttons of one name are one field: all carry the mark.
      var group = el.form && el.name
        ? Array.prototype.filter.call(el.form.elements, function (b) {
            return b.tagName === 'INPUT' && b.type === el.type && b.name === el.name;
          })
        : [el];
      group.forEach(function (b) {
        b.style.outline = linked ? '2px solid rgb(0, 255, 0)' : '';
        b.style.outlineOffset = linked ? '1px' : '';
      });
      return;
    }
    if (tag === 'INPUT' || tag === 'TEXTAREA') markText(el, linked);
    if (tag === 'SELECT') {
      // Earlier versions added an option of their own to show the caption.
      var old = el.querySelector('option[dummy]');
      if (old) old.remove();
    }
    if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') {
      if (linked) showLabel(el, text);
      else hideLabel(el);
    }
  }

  // ---- what the user starts
  // The submit control or form the user's click or Enter is about to
  // submit; forgotten as soon as the event's own work is done, so that a
  // script of the page cannot borrow it later.
  var userAction = null;
  function remember(form, submitter) {
    userAction = { form: form, submitter: submitter };
    setTimeout(function () { userAction = null; }, 0);
  }
  // The element the event happened at, inside shadow roots too.
  function origin(e) {
    var path = e.composedPath ? e.composedPath() : [];
    return path.length > 0 ? path[0] : e.target;
  }
  window.addEventListener('click', function (e) {
    var target = origin(e);
    if (!e.isTrusted || !(target instanceof Element)) return;
    var control = target.closest('button, input');
    if (!control || !control.form) return;
    var type = (control.getAttribute('type') || (control.tagName === 'BUTTON' ? 'submit' : 'text')).toLowerCase();
    if (type === 'submit' || type === 'image') remember(control.form, control);
  }, true);
  function enterKey(e) {
    var target = origin(e);
    if (!e.isTrusted || e.key !== 'Enter' || !(target instanceof Element)) return;
    var form = target.form;
    if (form && target.tagName === 'INPUT') remember(form, null);
  }
  window.addEventListener('keydown', enterKey, true);
  window.addEventListener('keypress', enterKey, true);
  function startedByUser(e) {
    if (!userAction || userAction.form !== e.target) return false;
    return !userAction.submitter || !e.submitter || userAction.submitter === e.submitter;
  }

  // Whether the user can see the field where it stands: shown and large
  // enough to read, within the first screen width of the page and not above
  // or left of it, not clipped away by a box around it, with text that
  // shows, not faded out (its own opacity and that of every box around it
  // multiplied, opacity filters too), and the topmost thing at the centre of
  // what shows of it (nothing laid over it, also nothing that lets the mouse
  // through). A field below the screen's edge counts as seen: the user
  // scrolls to it.
  function transparent(colour) {
    if (!colour || colour === 'transparent') return true;
    var m = /rgba?\(([^)]*)\)/.exec(colour);
    if (!m) return false;
    var parts = m[1].split(/[\s,\/]+/).filter(function (p) { return p !== ''; });
    return parts.length > 3 && parseFloat(parts[3]) === 0;
  }
  function filterOpacity(filter) {
    var alpha = 1;
    var re = /opacity\(\s*([0-9.]+)(%?)\s*\)/g;
    var m;
    while ((m = re.exec(filter || '')) !== null) {
      var v = parseFloat(m[1]);
      if (m[2] === '%') v /= 100;
      alpha *= Math.min(1, v);
    }
    return alpha;
  }

  // The hit test must see what the page lays over a field even where the
  // page lets the mouse through it ("pointer-events: none"). While a test
  // runs, every element takes the mouse through an inline style of the
  // highest rank, which no style sheet and no policy of the page can
  // refuse; pseudo-elements, which have no inline style, through a style
  // sheet of the program's own. Whether all of it took effect is checked:
  // a test that could not run as meant finds no field visible. The page's
  // styles come back before anything else of the page can run.
  var hitSession = null;
  var strongRule = '';
  (function () {
    var ids = '';
    for (var i = 0; i < 12; i++) ids += ':not(#nuva-hit-' + i + ')';
    strongRule = ids + '::before, ' + ids + '::after { pointer-events: auto !important; }';
  })();
  function pseudoCatches(el, which) {
    var ps = getComputedStyle(el, which);
    return ps.content !== 'none' && ps.content !== 'normal' && ps.pointerEvents === 'none';
  }
  function beginHitTest() {
    if (hitSession) return hitSession;
    var session = { changed: [], ok: true, sheet: null, style: null };
    hitSession = session;
    var els = allElements();
    var pseudo = [];
    for (var i = 0; i < els.length; i++) {
      var el = els[i];
      if (overlay && (el === overlay.host)) continue;
      if (!(el instanceof Element) || !el.style) continue;
      if (getComputedStyle(el).pointerEvents === 'none') {
        session.changed.push([el, el.style.getPropertyValue('pointer-events'),
                              el.style.getPropertyPriority('pointer-events'), el.hasAttribute('style')]);
        el.style.setProperty('pointer-events', 'auto', 'important');
      }
      if (pseudoCatches(el, '::before') || pseudoCatches(el, '::after')) pseudo.push(el);
    }
    if (pseudo.length > 0) {
      try {
        var sheet = new CSSStyleSheet();
        sheet.replaceSync(strongRule);
        document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
        session.sheet = sheet;
      } catch (err) {
        var style = document.createElement('style');
        style.textContent = strongRule;
        (document.head || document.documentElement).appendChild(style);
        session.style = style;
      }
    }
    for (var c = 0; c < session.changed.length && session.ok; c++)
      if (getComputedStyle(session.changed[c][0]).pointerEvents === 'none') session.ok = false;
    for (var p = 0; p < pseudo.length && session.ok; p++)
      if (pseudoCatches(pseudo[p], '::before') || pseudoCatches(pseudo[p], '::after')) session.ok = false;
    return session;
  }
  function endHitTest() {
    var session = hitSession;
    hitSession = null;
    if (!session) return;
    for (var i = session.changed.length - 1; i >= 0; i--) {
      var c = session.changed[i];
      c[0].style.removeProperty('pointer-events');
      if (c[1] !== '') c[0].style.setProperty('pointer-events', c[1], c[2]);
      else if (!c[3] && c[0].getAttribute('style') === '') c[0].removeAttribute('style');
    }
    if (session.sheet) {
      var sheet = session.sheet;
      document.adoptedStyleSheets = document.adoptedStyleSheets.filter(function (s) { return s !== sheet; });
    }
    if (session.style) session.style.remove();
  }
  function visibleToUser(el) {
    if (!(el instanceof HTMLElement) || !el.isConnected) return false;
    if (el.tagName === 'INPUT' && (el.type || '').toLowerCase() === 'hidden') return false;
    var rect = el.getBoundingClientRect();
    if (rect.width < 4 || rect.height < 4) return false;
    var width = document.documentElement.clientWidth || window.innerWidth;
    if (rect.left + window.scrollX < 0 || rect.top + window.scrollY < 0 ||
        rect.right + window.scrollX > width + 1) return false;
    var own = getComputedStyle(el);
    if (transparent(own.color) || transparent(own.webkitTextFillColor)) return false;
    var l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    var alpha = 1;
    for (var node = el; node instanceof Element; node = composedParent(node)) {
      var style = node === el ? own : getComputedStyle(node);
      if (style.display === 'none' || style.visibility === 'hidden' || style.visibility === 'collapse') return false;
      alpha *= parseFloat(style.opacity) * filterOpacity(style.filter);
      if (node !== el && node !== document.documentElement && node !== document.body) {
        var box = node.getBoundingClientRect();
        if (style.overflowX !== 'visible') { l = Math.max(l, box.left); r = Math.min(r, box.right); }
        if (style.overflowY !== 'visible') { t = Math.max(t, box.top); b = Math.min(b, box.bottom); }
      }
    }
    if (!(alpha >= 0.3) || r - l < 4 || b - t < 4) return false;
    // The hit test at the centre of what shows, with the point on the
    // screen for the moment of the test (nothing is painted meanwhile).
    // The test's preparation lasts for the batch of operations or the
    // form's fields; its caller ends it.
    var session = beginHitTest();
    var sx = window.scrollX, sy = window.scrollY;
    var cx = (l + r) / 2, cy = (t + b) / 2;
    var moved = cx < 0 || cy < 0 || cx >= window.innerWidth || cy >= window.innerHeight;
    var hit = null;
    try {
      if (!session.ok) return false;
      if (moved) {
        window.scrollTo(sx + cx - window.innerWidth / 2, sy + cy - window.innerHeight / 2);
        cx -= window.scrollX - sx;
        cy -= window.scrollY - sy;
      }
      hit = deepHit(cx, cy);
    } finally {
      if (moved) window.scrollTo(sx, sy);
    }
    return hit === el || (hit !== null && el.contains(hit));
  }
  // The text fields of a form that the user cannot see, by handle.
  function hiddenFields(form) {
    var list = [];
    var els = form.elements;
    beginHitTest();
    try {
      for (var e = 0; e < els.length; e++) {
        var el = els[e];
        var type = (el.type || '').toLowerCase();
        if (el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && type !== 'hidden' && type !== 'radio' &&
            type !== 'checkbox' && type !== 'submit' && type !== 'button' && type !== 'image' &&
            type !== 'reset' && type !== 'file')) {
          if (!visibleToUser(el)) list.push(handleOf(el));
        }
      }
    } finally {
      endHitTest();
    }
    return list;
  }

  // ---- held submits and resets
  function hold(kind, e) {
    if (!e.isTrusted || !(e.target instanceof HTMLFormElement)) return;
    if (passing === e.target) return;
    // Before the program is connected the page works on its own.
    if (!bridge || gen === 0) return;
    if (kind === 'submit' && !startedByUser(e)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    var token = nextToken++;
    held.set(token, { kind: kind, form: e.target, submitter: e.submitter || null });
    var event = { kind: kind, form: handleOf(e.target), token: token };
    if (kind === 'submit') event.hidden = hiddenFields(e.target);
    bridge.formEvent(gen, JSON.stringify(event));
  }
  function release(token, perform) {
    var entry = held.get(token);
    if (!entry) return;
    held.delete(token);
    if (!perform || !entry.form.isConnected) return;
    passing = entry.form;
    try {
      if (entry.kind === 'submit') {
        entry.form.noValidate = true;
        try {
          if (entry.submitter) entry.form.requestSubmit(entry.submitter);
          else entry.form.requestSubmit();
        } catch (err) {
          entry.form.requestSubmit();
        }
      } else {
        entry.form.reset();
      }
    } finally {
      passing = null;
    }
  }
  window.addEventListener('submit', function (e) { hold('submit', e); }, true);
  window.addEventListener('reset', function (e) { hold('reset', e); }, true);

  // ---- operations
  function run(op) {
    var el;
    switch (op[0]) {
      case 'attr': // handle, name, value (null removes it)
        el = nodeOf(op[1]);
        if (!el) return;
        if (op[3] === null) el.removeAttribute(op[2]);
        else el.setAttribute(op[2], op[3]);
        return;
      case 'style': // handle, background, text colour (null leaves it)
        el = nodeOf(op[1]);
        if (!el || !el.style) return;
        if (op[2] !== null) el.style.backgroundColor = op[2];
        if (op[3] !== null) el.style.color = op[3];
        return;
      case 'value': // handle, text
        el = nodeOf(op[1]);
        if (el && 'value' in el) {
          el.value = op[2];
          labelFilled(el);
        }
        return;
      case 'secret': // handle, text: only into a field the user sees
        // A field the user cannot see stays empty.
        el = nodeOf(op[1]);
        if (el && 'value' in el) {
          el.value = visibleToUser(el) ? op[2] : '';
          labelFilled(el);
        }
        return;
      case 'prop': // handle, name, value
        el = nodeOf(op[1]);
        if (el && (op[2] === 'readOnly' || op[2] === 'disabled' || op[2] === 'selectedIndex')) el[op[2]] = op[3];
        // A field the program filled is the user's to correct.
        if (el && op[2] === 'readOnly' && !op[3]) marked.delete(el);
        if (el && op[2] === 'selectedIndex') labelFilled(el);
        return;
      case 'check': // handle, value wanted
        el = nodeOf(op[1]);
        if (el) check(el, op[2]);
        return;
      case 'editing': // whether the program edits the engine
        setEditing(op[1]);
        return;
      case 'nodummy': // handle: an option an earlier version added goes
        el = nodeOf(op[1]);
        if (el && el.tagName === 'SELECT') {
          var dummy = el.querySelector('option[dummy]');
          if (dummy) dummy.remove();
        }
        return;
      case 'mark': // handle, caption, linked, user value
        el = nodeOf(op[1]);
        if (el) mark(el, op[2], op[3], op[4]);
        return;
      case 'release': // token, perform
        release(op[1], op[2]);
        return;
      case 'analyse': // request number
        bridge.answer(gen, op[1], JSON.stringify(analyse()));
        return;
      case 'hit': // request number, x, y, with context
        bridge.answer(gen, op[1], JSON.stringify(describe(deepHit(op[2], op[3]), op[4])));
        return;
      case 'focused': // request number: the element that has the page's focus
        bridge.answer(gen, op[1], JSON.stringify(describe(deepActive(), false)));
        return;
      case 'describe': // request number, handle
        bridge.answer(gen, op[1], JSON.stringify(describe(nodeOf(op[2]), false)));
        return;
      case 'info': // request number
        bridge.answer(gen, op[1], JSON.stringify({
          url: location.href,
          title: document.title,
          contentType: document.contentType,
          charset: document.characterSet,
          lastModified: document.lastModified,
          size: document.documentElement ? document.documentElement.outerHTML.length : 0,
        }));
        return;
    }
  }

  function receive(text) {
    var batch;
    try {
      batch = JSON.parse(text);
    } catch (err) {
      return;
    }
    if (batch.hello !== undefined) {
      if (batch.hello === nonce) {
        gen = batch.g;
        state.status = 'ready';
      }
      return;
    }
    if (batch.g !== gen || gen === 0) return;
    var ops = batch.ops || [];
    try {
      for (var i = 0; i < ops.length; i++) {
        try {
          run(ops[i]);
        } catch (err) {
          // A page that changed under us: the next operation still runs.
        }
      }
    } finally {
      // The fields of one batch share one hit test.
      endHitTest();
    }
  }

  function greet() {
    bridge.hello(nonce, JSON.stringify({
      url: location.href,
      title: document.title,
      contentType: document.contentType,
    }));
  }

  // A page taken back from the browser's cache of visited pages is a
  // document shown anew: it greets again and gets a new generation.
  window.addEventListener('pageshow', function (e) {
    if (!e.persisted || !bridge) return;
    state.status = 'connecting';
    gen = 0;
    nonce = Math.random().toString(36).slice(2) + Date.now().toString(36);
    greet();
  });

  noValidate();
  observer.observe(document.documentElement, { childList: true, subtree: true });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.nuvaBridge;
    bridge.commands.connect(receive);
    greet();
  });
})();
