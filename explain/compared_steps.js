// explain --compare --steps, the page: the two runs' step-throughs side by side, moving together
// over their steps aligned. A step of both moves both sides; a step of one run alone moves only
// its side, and the other stays at its step before and says that it has no such step.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('compared-steps').textContent);
  const slider = document.getElementById('step');
  const count = document.getElementById('step-count');
  const names = Array.from(document.querySelectorAll('.side h3'), (h) => h.textContent.slice(2));
  const signs = ['-', '+'];
  const element = heapDrawing.element;
  const sides = [0, 1].map((k) => {
    const root = document.getElementById('side-' + k);
    const part = (name) => root.querySelector('.' + name);
    return {root, line: part('step-line'), none: part('no-step'), did: part('did'),
            frames: part('frames'), redraw: null};
  });
  const runOf = (line, k) => (k === 0 ? line.first : line.second);

  // The step of run `k` at aligned step `a`: its own there, else its last one before, or null.
  function stepAt(k, a) {
    for (let at = a; at >= 0; --at) {
      const own = runOf(data.lines[at], k);
      if (own !== null) {
        return own;
      }
    }
    return null;
  }

  function showSide(k, a) {
    const line = data.lines[a];
    const side = sides[k];
    const moved = runOf(line, k) !== null;
    const s = stepAt(k, a);
    const step = s === null ? null : data.runs[k][s];
    side.root.classList.toggle('still', !moved);
    side.root.dataset.step = s === null ? '' : String(s);
    side.none.textContent = moved ? '' : 'No such step in ' + names[k] + ': this one is only in ' +
                                         names[1 - k] + (step ? '. Still at its step before.' : '.');
    side.line.replaceChildren();
    side.did.replaceChildren();
    if (!step) {
      side.frames.replaceChildren(element('p', 'how', 'No step of ' + names[k] + ' yet.'));
      side.redraw = null;
      return;
    }
    side.line.append(element('span', 'sign', moved ? line.sign : ' '),
                     element('span', 'where', step.where),
                     document.createTextNode(step.text ? ': ' : ''), element('code', '', step.text));
    // What the step does in this run: its changes alike in both, and those of this run alone.
    const changes = moved ? line.changes.filter((c) => c.sign === ' ' || c.sign === signs[k]) : [];
    if (changes.length > 0) {
      const list = element('ul');
      for (const change of changes) {
        const item = element('li', change.sign === ' ' ? 'both' : k === 0 ? 'first' : 'second');
        item.dataset.sign = change.sign;
        item.append(element('span', 'sign', change.sign), document.createTextNode(change.said));
        list.append(item);
      }
      side.did.append(element('p', 'did-where', 'What it does:'), list);
    }
    side.redraw = heapDrawing.state(side.frames, step, {
      hidden: new Set(), slots: new Map(), guessFor: null, prefix: 'side-' + k + '-',
      empty: 'No variable of the program\'s own here.'});
  }

  let current = 0;
  function show(a) {
    current = Math.max(0, Math.min(data.lines.length - 1, a));
    slider.value = String(current);
    const sign = data.lines[current].sign;
    count.textContent = 'step ' + (current + 1) + ' of ' + data.lines.length +
                        (sign === ' ' ? ', of both' : ', only in ' + names[sign === '-' ? 0 : 1]);
    showSide(0, current);
    showSide(1, current);
  }

  slider.addEventListener('input', () => show(Number(slider.value)));
  document.getElementById('step-back').addEventListener('click', () => show(current - 1));
  document.getElementById('step-on').addEventListener('click', () => show(current + 1));
  document.addEventListener('keydown', (event) => {
    if (event.target === slider) {
      return; // the slider moves by the arrow keys itself
    }
    if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      event.preventDefault();
      show(current + (event.key === 'ArrowRight' ? 1 : -1));
    }
  });
  window.addEventListener('resize', () => sides.forEach((side) => side.redraw && side.redraw()));
  show(0);
})();
