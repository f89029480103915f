'use strict';

// A customer's phone: the person picks a number and a name, writes to the shop and reads the
// shop's replies as they arrive.

(function customerPhone() {
  const COMPOSING_SHOWN_MS = 5000;
  const byId = (id) => document.getElementById(id);
  const identity = byId('identity');
  const composer = byId('composer');
  const messages = byId('messages');
  const text = byId('text');
  const errorLine = byId('error');
  let source = null;
  let composingTimer = null;
  let current = { number: '', pushname: '', phone: '' };

  function showError(message) {
    errorLine.textContent = message;
  }

  function messageItem(message) {
    const item = document.createElement('li');
    item.className = `message ${message.fromShop ? 'shop' : 'mine'}${message.seen ? ' seen' : ''}`;
    item.dataset.id = message.id;
    item.dataset.t = String(message.t);
    const body = document.createElement('div');
    body.className = 'body';
    body.append(ChatText.formatChatText(message.body || `[${message.type}]`));
    const time = document.createElement('span');
    time.className = 'time';
    time.textContent = ChatText.clockTime(message.at);
    item.append(body, time);
    return item;
  }

  function append(message) {
    messages.append(messageItem(message));
    messages.scrollTop = messages.scrollHeight;
  }

  function showComposing(shown) {
    clearTimeout(composingTimer);
    byId('presence').textContent = shown ? 'digitando…' : '';
    if (shown) composingTimer = setTimeout(() => showComposing(false), COMPOSING_SHOWN_MS);
  }

  /** The shop read the customer's messages up to `seenT`: double ticks on them. */
  function markSeen(seenT) {
    for (const item of messages.querySelectorAll('.message.mine')) {
      if (Number(item.dataset.t) <= seenT) item.classList.add('seen');
    }
  }

  const events = {
    conversation: (conversation) => {
      byId('shop-name').textContent = conversation.shop;
      messages.replaceChildren(...conversation.messages.map(messageItem));
      messages.scrollTop = messages.scrollHeight;
    },
    message: (message) => {
      if (message.fromShop) showComposing(false);
      append(message);
    },
    composing: () => showComposing(true),
    seen: ({ seenT }) => markSeen(seenT),
    reset: () => messages.replaceChildren(),
  };

  function listen(number) {
    if (source) source.close();
    source = new EventSource(`/phone/events?number=${encodeURIComponent(number)}`);
    for (const [name, handle] of Object.entries(events)) {
      source.addEventListener(name, (event) => handle(JSON.parse(event.data)));
    }
  }

  function useIdentity(number, pushname, phone) {
    current = { number, pushname, phone };
    localStorage.setItem('phone.identity', JSON.stringify(current));
    byId('contact').hidden = false;
    composer.hidden = false;
    showError('');
    listen(number);
    text.focus();
  }

  async function send() {
    const body = text.value;
    if (!body.trim()) return;
    const response = await fetch('/api/incoming', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        from: current.number,
        pushname: current.pushname,
        ...(current.phone ? { phone: current.phone } : {}),
        body,
      }),
    });
    const answer = await response.json().catch(() => ({}));
    if (!response.ok) {
      showError(answer.error || `the simulator answered ${response.status}`);
      return;
    }
    showError('');
    text.value = '';
  }

  identity.addEventListener('submit', (event) => {
    event.preventDefault();
    useIdentity(
      byId('number').value.trim(),
      byId('pushname').value.trim(),
      byId('phone').value.trim()
    );
  });
  composer.addEventListener('submit', (event) => {
    event.preventDefault();
    send().catch((error) => showError(error.message));
  });
  text.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      send().catch((error) => showError(error.message));
    }
  });

  const params = new URLSearchParams(location.search);
  const saved = JSON.parse(localStorage.getItem('phone.identity') || '{}');
  byId('number').value = params.get('number') || saved.number || '';
  byId('pushname').value = params.get('name') || saved.pushname || '';
  byId('phone').value = params.get('phone') || saved.phone || '';
  if (params.get('number')) identity.requestSubmit();
})();
