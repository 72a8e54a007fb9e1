// explain's step-through: the slider and the arrow keys move a step; the line that runs next is
// highlighted in the source, each live frame drawn as a box with its variables, a reference or a
// pointer as an arrow to what it refers to, a container as a small table, and the output and
// marks up to the step. With Predict each step on, the values that a step changes hide until the
// learner has guessed them and revealed them.
(function () {
  'use strict';
  const steps = JSON.parse(document.getElementById('steps').textContent);
  const all = (selector) => Array.from(document.querySelectorAll(selector));
  const slider = document.getElementById('step');
  const back = document.getElementById('step-back');
  const on = document.getElementById('step-on');
  const count = document.getElementById('step-count');
  const predict = document.getElementById('step-predict');
  const reveal = document.getElementById('step-reveal');
  const score = document.getElementById('step-score');
  const lineShown = document.getElementById('step-line');
  const did = document.getElementById('step-did');
  const frames = document.getElementById('frames');
  const rows = all('.transcript .row');
  const marks = all('.transcript > .mark, .transcript > .fold');
  const svg = 'http://www.w3.org/2000/svg';

  function element(name, className, text) {
    const made = document.createElement(name);
    if (className) {
      made.className = className;
    }
    if (text !== undefined) {
      made.textContent = text;
    }
    return made;
  }

  // Each variable of a step by its frame and its place there, to tell what a step changed.
  const slotOf = (frame, index) => frame + '/' + index;
  function valuesOf(step) {
    const values = new Map();
    step.frames.forEach((frame, f) => frame.variables.forEach((variable, v) => {
      values.set(slotOf(f + ':' + frame.function, v + ':' + variable.name), variable.value);
    }));
    return values;
  }

  // What is drawn at each address of a step: a variable's row or an element's.
  function drawFrames(step, hidden) {
    frames.replaceChildren();
    const at = new Map();
    const pointing = [];
    const ordered = step.frames.map((frame, f) => [frame, f]);
    ordered.sort((a, b) => (a[0].function === '' ? -1 : 0) - (b[0].function === '' ? -1 : 0));
    for (const [frame, f] of ordered) {
      if (frame.function === '' && frame.variables.length === 0) {
        continue; // a program with no globals of its own
      }
      const box = element('div', frame.function === '' ? 'frame globals' : 'frame');
      box.dataset.function = frame.function;
      box.append(element('h3', '', frame.function === '' ? 'globals' : frame.function));
      const table = element('table', 'variables');
      frame.variables.forEach((variable, v) => {
        const row = element('tr', 'variable ' + variable.kind + (variable.hidden ? ' hidden' : ''));
        row.id = 'var-' + f + '-' + v;
        row.dataset.name = variable.name;
        const name = element('th', '', variable.name);
        if (variable.kind !== 'local') {
          name.append(element('span', 'kind', variable.kind));
        }
        if (variable.hidden) {
          name.append(element('span', 'kind', 'hidden'));
        }
        const value = element('td', 'value');
        const slot = slotOf(f + ':' + frame.function, v + ':' + variable.name);
        if (hidden.has(slot)) {
          const guess = element('input', 'guess');
          guess.dataset.answer = variable.value;
          guess.dataset.row = row.id;
          guess.setAttribute('aria-label', 'your guess of ' + variable.name);
          guess.placeholder = '?';
          value.append(guess);
        } else if (variable.elements.length > 0) {
          const elements = element('table', 'elements');
          variable.elements.forEach((each, e) => {
            const item = element('tr', 'element');
            item.id = 'var-' + f + '-' + v + '-' + e;
            item.append(element('th', '', each.index), element('td', '', each.value));
            elements.append(item);
            if (each.address) {
              at.set(each.address, item);
            }
          });
          value.append(elements);
        } else {
          value.textContent = variable.value;
        }
        if (variable.target) {
          row.dataset.target = variable.target;
          pointing.push(row);
        }
        if (variable.address) {
          row.dataset.address = variable.address;
          at.set(variable.address, row);
        }
        row.append(name, value);
        table.append(row);
      });
      box.append(table);
      frames.append(box);
    }
    if (frames.children.length === 0) {
      frames.append(element('p', 'how', step === end ? 'The run has ended: no frame is left.'
                                                     : 'No variable of the program\'s own yet.'));
    }
    redrawArrows = () => drawArrows(pointing, at);
    redrawArrows();
  }

  // An arrow from each reference or pointer to the row of what it refers to, where it is drawn,
  // in place of those drawn before.
  function drawArrows(pointing, at) {
    frames.querySelectorAll('svg.arrows').forEach((old) => old.remove());
    const picture = document.createElementNS(svg, 'svg');
    picture.classList.add('arrows');
    picture.setAttribute('aria-hidden', 'true');
    frames.append(picture);
    const box = frames.getBoundingClientRect();
    picture.setAttribute('width', String(box.width));
    picture.setAttribute('height', String(box.height));
    const head = document.createElementNS(svg, 'marker');
    head.id = 'arrow-head';
    for (const [name, value] of [['viewBox', '0 0 10 10'], ['refX', '9'], ['refY', '5'],
                                 ['markerWidth', '7'], ['markerHeight', '7'],
                                 ['orient', 'auto']]) {
      head.setAttribute(name, value);
    }
    const tip = document.createElementNS(svg, 'path');
    tip.setAttribute('d', 'M0,0 L10,5 L0,10 z');
    head.append(tip);
    const definitions = document.createElementNS(svg, 'defs');
    definitions.append(head);
    picture.append(definitions);
    for (const row of pointing) {
      const target = at.get(row.dataset.target);
      if (!target || target === row) {
        continue;
      }
      const from = row.querySelector('.value').getBoundingClientRect();
      const to = target.getBoundingClientRect();
      const x1 = from.right - box.left - 4;
      const y1 = from.top + from.height / 2 - box.top;
      const x2 = to.right - box.left - 2;
      const y2 = to.top + to.height / 2 - box.top;
      const bend = Math.max(x1, x2) + 28 + Math.abs(y2 - y1) / 8;
      const arrow = document.createElementNS(svg, 'path');
      arrow.classList.add('arrow');
      arrow.setAttribute('d', 'M' + x1 + ',' + y1 + ' C' + bend + ',' + y1 + ' ' + bend + ',' +
                              y2 + ' ' + x2 + ',' + y2);
      arrow.setAttribute('marker-end', 'url(#arrow-head)');
      arrow.dataset.from = row.id;
      arrow.dataset.to = target.id;
      picture.append(arrow);
    }
  }

  function showDid(step) {
    did.replaceChildren();
    if (!step || step.did.length === 0) {
      return;
    }
    did.append(element('p', 'did-where', 'Step ' + (steps.indexOf(step) + 1) + ', ' + step.where +
                                         ', did:'));
    const list = element('ul');
    step.did.forEach((text) => list.append(element('li', '', text)));
    did.append(list);
  }

  let current = -1;
  let guessing = false;
  let redrawArrows = null; // the arrows of the frames shown, drawn again where the page reflows

  // After the last step, the end of the run: all its output and marks, and no frame.
  const end = {where: 'the end of the run', text: '', place: '', at: Infinity, frames: []};

  // Shows step `s`: its line, the frames before it runs, the output written before it and the
  // marks that came before it; what the step before it did, unless it is to be guessed.
  function show(s, guessed, scroll) {
    current = Math.max(0, Math.min(steps.length, s));
    const step = current < steps.length ? steps[current] : end;
    slider.value = String(current);
    count.textContent = current < steps.length ? 'step ' + (current + 1) + ' of ' + steps.length
                                               : 'after the last of ' + steps.length + ' steps';
    lineShown.replaceChildren(element('span', 'where', step.where),
                              document.createTextNode(step.text ? ': ' : ''),
                              element('code', '', step.text));
    all('.line.current').forEach((line) => line.classList.remove('current'));
    const line = step.place && document.getElementById('L' + step.place.replace(':', '-'));
    if (line) {
      line.classList.add('current');
      if (scroll) {
        line.scrollIntoView({block: 'nearest'});
      }
    }
    rows.forEach((row) => row.classList.toggle('later', Number(row.dataset.end) > step.at));
    marks.forEach((mark) => mark.classList.toggle('later', Number(mark.dataset.steps) > current));
    // Guessed: the values that differ from the step before are hidden, and what it did too.
    const hidden = new Set();
    if (guessed && current > 0) {
      const before = valuesOf(steps[current - 1]);
      for (const [slot, value] of valuesOf(step)) {
        if (before.get(slot) !== value) {
          hidden.add(slot);
        }
      }
    }
    guessing = hidden.size > 0;
    reveal.disabled = !guessing;
    score.textContent = guessed && !guessing ? 'Nothing to guess: this step changed no value.' : '';
    drawFrames(step, hidden);
    showDid(guessing ? null : steps[current - 1]);
  }

  function move(by) {
    show(current + by, predict.checked && by === 1, true);
  }

  reveal.addEventListener('click', () => {
    // A guess is right where it is the value as the step shows it, blanks around it aside.
    const scored = all('#frames .guess').map((guess) => [
      guess.dataset.row, guess.value.trim() === guess.dataset.answer.trim()]);
    show(current, false);
    const right = scored.filter(([, good]) => good).length;
    score.textContent = right + ' of ' + scored.length + ' right';
    for (const [row, good] of scored) {
      document.getElementById(row).classList.add(good ? 'right' : 'missed');
    }
  });
  slider.addEventListener('input', () => show(Number(slider.value), false, true));
  back.addEventListener('click', () => move(-1));
  on.addEventListener('click', () => move(1));
  predict.addEventListener('change', () => show(current, false));
  document.addEventListener('keydown', (event) => {
    const typing = event.target.closest && event.target.closest('input.guess');
    if (typing || event.target === slider) {
      return; // a guess takes the keys, and the slider moves by them itself
    }
    if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      event.preventDefault();
      move(event.key === 'ArrowRight' ? 1 : -1);
    }
  });
  // A window of another width moves the rows: the arrows follow, and a guess being typed stays.
  window.addEventListener('resize', () => redrawArrows && redrawArrows());
  // A page opened at #step-N shows step N, as a slide of one step does, and a link to #step-N
  // within the page moves there.
  const asked = () => {
    const number = /^#step-(\d+)$/.exec(window.location.hash);
    return number ? Number(number[1]) - 1 : 0;
  };
  window.addEventListener('hashchange', () => show(asked(), false, true));
  show(asked(), false);
})();
