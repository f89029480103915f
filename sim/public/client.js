'use strict';

// The simulated web client of the chat service. It keeps the account's chats in `window.Store`
// in step with the simulator (server-sent events), draws the pairing code while unpaired and
// offers the modules through which a page script reads chats and sends messages.

(function simulatedWebClient(global) {
  // ---- page title ----------------------------------------------------------------------------
  //
  // The program that drives this page counts title changes: three while unpaired, the fourth
  // after pairing. The document has no <title> element, so the browser first shows the address;
  // the page then sets that same address text (no change if the browser already showed it),
  // then a loading title, then a connecting title, and the chats title once paired. Each step
  // is its own task so that no step is folded into the next.

  const TITLE_STEPS = [
    displayAddress(),
    'Simulador de chat',
    'Simulador de chat: conectando',
    'Simulador de chat: conversas',
  ];
  const STEP_LOADING = 1;
  const STEP_CONNECTING = 2;
  const STEP_CHATS = 3;
  const TITLE_STEP_DELAY_MS = 50;

  /** The address as the browser shows it for a page without a title. */
  function displayAddress() {
    let text = location.href.replace(/^https?:\/\//, '');
    if (location.pathname === '/' && !location.search && !location.hash) {
      text = text.replace(/\/$/, '');
    }
    return text;
  }

  /** Walks the title through the steps in order, one step per task. */
  class TitleSequence {
    constructor() {
      this.shown = 0;
      this.target = 0;
      this.stepping = false;
      document.title = TITLE_STEPS[0];
    }

    /** Goes forward to `step`, or straight back to it (after the session ended). */
    show(step) {
      this.target = step;
      if (step < this.shown) {
        this.shown = step;
        document.title = TITLE_STEPS[step];
        return;
      }
      this.stepForward();
    }

    stepForward() {
      if (this.stepping || this.shown >= this.target) return;
      this.stepping = true;
      setTimeout(() => {
        this.stepping = false;
        if (this.shown < this.target) {
          this.shown += 1;
          document.title = TITLE_STEPS[this.shown];
        }
        this.stepForward();
      }, TITLE_STEP_DELAY_MS);
    }
  }

  const title = new TitleSequence();

  // ---- identifiers ---------------------------------------------------------------------------

  /** A chat identifier as the service's models hold it: user, server and the joined text. */
  function createWid(value) {
    const text = typeof value === 'string' ? value : value && value._serialized;
    if (typeof text !== 'string' || !text.includes('@')) return null;
    const at = text.indexOf('@');
    return Object.freeze({
      user: text.slice(0, at),
      server: text.slice(at + 1),
      _serialized: text,
      isGroup: () => text.endsWith('@g.us'),
      isUser: () => text.endsWith('@c.us') || text.endsWith('@lid'),
      toString: () => text,
      equals: (other) => !!other && String(other._serialized || other) === text,
    });
  }

  /** A message key: direction, chat and random part, as the service serialises it. */
  function createMsgKey(serialized) {
    const [fromMe, remote, id] = serialized.split('_');
    return Object.freeze({
      fromMe: fromMe === 'true',
      remote: createWid(remote),
      id,
      _serialized: serialized,
      toString: () => serialized,
    });
  }

  // ---- events and collections ----------------------------------------------------------------

  /** Named events with listeners; a failing listener does not stop the others. */
  class Events {
    constructor() {
      this.listeners = new Map();
    }

    on(name, listener) {
      if (!this.listeners.has(name)) this.listeners.set(name, new Set());
      this.listeners.get(name).add(listener);
      return this;
    }

    off(name, listener) {
      if (this.listeners.has(name)) this.listeners.get(name).delete(listener);
      return this;
    }

    trigger(name, ...args) {
      for (const listener of [...(this.listeners.get(name) || [])]) {
        try {
          listener(...args);
        } catch (error) {
          console.error(`listener of ${name} failed: ${error && error.message}`);
        }
      }
    }
  }

  /** Models by identifier, in insertion order. */
  class Collection extends Events {
    constructor() {
      super();
      this.byId = new Map();
    }

    get models() {
      return [...this.byId.values()];
    }

    get length() {
      return this.byId.size;
    }

    getModelsArray() {
      return this.models;
    }

    get(id) {
      const key = typeof id === 'string' ? id : id && String(id._serialized || id);
      return this.byId.get(key);
    }

    /** The model or a rejection, like the service's lookups that may ask the server. */
    find(id) {
      const model = this.get(id);
      return model ? Promise.resolve(model) : Promise.reject(new Error(`${id} not found`));
    }

    filter(predicate) {
      return this.models.filter(predicate);
    }

    forEach(visit) {
      this.models.forEach(visit);
    }

    add(model) {
      this.byId.set(model.id._serialized, model);
      this.trigger('add', model);
      return model;
    }

    remove(id) {
      const model = this.get(id);
      if (!model) return undefined;
      this.byId.delete(model.id._serialized);
      this.trigger('remove', model);
      return model;
    }

    reset() {
      this.byId.clear();
      this.trigger('reset');
    }
  }

  // ---- models --------------------------------------------------------------------------------

  class ContactModel extends Events {
    constructor(data, isMe) {
      super();
      this.id = createWid(data.id);
      this.isMe = isMe;
      this.update(data);
    }

    update(data) {
      this.pushname = data.pushname || '';
      this.status = data.status || '';
      // The phone a hidden identifier stands for, when the web client knows it.
      if (data.phoneNumber) this.phoneNumber = createWid(data.phoneNumber);
      this.trigger('change', this);
    }

    get formattedName() {
      return this.pushname || `+${this.id.user}`;
    }

    get isUser() {
      return this.id.isUser();
    }

    get isWAContact() {
      return true;
    }

    get isMyContact() {
      return false;
    }

    get isBusiness() {
      return false;
    }

    get isEnterprise() {
      return false;
    }

    get isPSA() {
      return false;
    }

    get type() {
      return 'in';
    }
  }

  class MsgModel {
    constructor(data, chat) {
      this.id = createMsgKey(data.id);
      this.chat = chat;
      this.body = data.body;
      this.type = data.type;
      this.t = data.t;
      this.at = data.at;
      this.ack = data.ack;
      this.from = createWid(data.from);
      this.to = createWid(data.to);
      this.author = data.author ? createWid(data.author) : undefined;
      this.notifyName = data.notifyName || '';
      this.isNewMsg = true;
      this.star = false;
      this.broadcast = false;
      this.isForwarded = false;
      this.labels = [];
      this.mentionedJidList = [];
      this.filename = data.filename;
      this.mimetype = data.mimetype;
      this.size = data.size;
      this.lat = data.lat;
      this.lng = data.lng;
      this.link = data.link;
    }

    get fromMe() {
      return this.id.fromMe;
    }

    get isGroupMsg() {
      return this.chat.isGroup;
    }

    get isMedia() {
      return this.type === 'image';
    }

    /** The author's contact: the shop itself, the group member or the chat's partner. */
    get senderObj() {
      if (this.fromMe) return Store.Contact.get(Store.Conn.me);
      const author = this.author || this.from;
      return Store.Contact.get(author) || new ContactModel({ id: author._serialized }, false);
    }
  }

  const KEPT_MSGS_PER_CHAT = 50;

  class ChatModel extends Events {
    constructor(data) {
      super();
      this.id = createWid(data.id);
      this.msgs = new Collection();
      this.seenT = 0;
      this.archive = false;
      this.pin = 0;
      this.muteExpiration = 0;
      this.notSpam = true;
      this.modifyTag = 0;
      this.pendingMsgs = false;
      this.update(data);
    }

    update(data) {
      this.isGroup = data.isGroup;
      this.name = data.name;
      this.t = data.t;
      this.isReadOnly = data.isReadOnly;
      this.seenT = Math.max(this.seenT, data.seenT || 0);
      this.modifyTag += 1;
      if (data.isGroup && data.group) Store.GroupMetadata.put(data.group);
      this.trigger('change', this);
    }

    get kind() {
      return this.isGroup ? 'group' : 'chat';
    }

    get contact() {
      return Store.Contact.get(this.id) || new ContactModel({ id: this.id._serialized }, false);
    }

    get groupMetadata() {
      return this.isGroup ? Store.GroupMetadata.get(this.id) : undefined;
    }

    get formattedTitle() {
      return this.name || this.contact.formattedName;
    }

    /** Incoming messages newer than the last seen mark. */
    get unreadMsgs() {
      return this.msgs.filter((msg) => !msg.fromMe && msg.t > this.seenT);
    }

    get unreadCount() {
      return this.unreadMsgs.length;
    }

    get lastReceivedKey() {
      const incoming = this.msgs.filter((msg) => !msg.fromMe);
      return incoming.length ? incoming[incoming.length - 1].id : undefined;
    }

    addMsg(data) {
      const msg = new MsgModel(data, this);
      this.msgs.add(msg);
      Store.Msg.add(msg);
      this.t = Math.max(this.t, msg.t);
      this.forgetOldMsgs();
      this.trigger('change:unreadCount', this);
      return msg;
    }

    /**
     * Keeps the newest KEPT_MSGS_PER_CHAT messages in the page, as a web client keeps only the
     * recent part of a long conversation loaded; an unread message is never dropped. A page
     * left open for days would otherwise grow with every message.
     */
    forgetOldMsgs() {
      let excess = this.msgs.length - KEPT_MSGS_PER_CHAT;
      for (const msg of this.msgs.models) {
        if (excess <= 0) return;
        if (!msg.fromMe && msg.t > this.seenT) continue;
        this.msgs.remove(msg.id);
        Store.Msg.remove(msg.id);
        excess -= 1;
      }
    }

    markSeen(seenT) {
      if (seenT <= this.seenT) return;
      this.seenT = seenT;
      this.trigger('change:unreadCount', this);
    }

    clearMsgs() {
      for (const msg of this.msgs.models) Store.Msg.remove(msg.id);
      this.msgs.reset();
      this.trigger('change:unreadCount', this);
    }
  }

  /** Group metadata: subject, owner, participants with their roles. */
  class GroupMetadataCollection extends Collection {
    put(group) {
      const metadata = {
        id: createWid(group.id),
        subject: group.subject,
        owner: createWid(group.owner),
        creation: group.creation,
        desc: group.desc,
        restrict: false,
        participants: group.participants.map((p) => ({
          id: createWid(p.id),
          isAdmin: p.isAdmin,
          isSuperAdmin: p.isSuperAdmin,
        })),
        pendingParticipants: [],
      };
      this.byId.set(metadata.id._serialized, metadata);
      this.trigger('change', metadata);
      return metadata;
    }
  }

  /** The account and its connection: paired or not, own number and profile, phone battery. */
  class ConnModel extends Events {
    constructor() {
      super();
      this.connected = false;
      this.ref = null;
      this.me = null;
      this.pushname = '';
      this.status = '';
      this.battery = 0;
      this.plugged = false;
      this.platform = 'android';
      this.locale = 'pt';
      this.lc = 'BR';
      this.phone = {
        device_manufacturer: 'Simulador',
        device_model: 'Celular simulado',
        os_version: '13',
        os_build_number: 'SIM.1',
        mcc: '724',
        mnc: '05',
        wa_version: '2.24.1.0',
      };
    }

    applyProfile(profile) {
      this.me = createWid(profile.me);
      this.pushname = profile.pushname;
      this.status = profile.status;
      this.battery = profile.battery;
      this.plugged = profile.plugged;
      this.trigger('change', this);
    }

    setConnected(connected) {
      if (this.connected === connected) return;
      this.connected = connected;
      this.trigger('change:connected', this, connected);
    }
  }

  // ---- the link to the server ----------------------------------------------------------------

  /**
   * Requests of the web client, in the order the page made them (two sends must not overtake
   * each other): one request at a time, and whatever the page asks while one is under way
   * goes in the next one, as a batch. A burst of sends thus costs a few round trips to the
   * simulator instead of one each.
   */
  class ServerLink {
    constructor() {
      this.pending = [];
      this.sending = false;
    }

    post(path, body) {
      return new Promise((resolve, reject) => {
        this.pending.push({ path, body, resolve, reject });
        if (!this.sending) this.sendPending();
      });
    }

    async sendPending() {
      this.sending = true;
      while (this.pending.length) {
        const calls = this.pending.splice(0);
        try {
          const { results } = await postJson('/page/batch', {
            requests: calls.map(({ path, body }) => ({ path, body })),
          });
          calls.forEach((call, i) => {
            const result = results[i];
            if (result.status === 200) call.resolve(result.answer);
            else call.reject(new Error(result.error || `${call.path} answered ${result.status}`));
          });
        } catch (error) {
          calls.forEach((call) => call.reject(error));
        }
      }
      this.sending = false;
    }
  }

  async function postJson(path, body) {
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    const answer = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(answer.error || `${path} answered ${response.status}`);
    return answer;
  }

  const link = new ServerLink();

  /** A chat model from a chat, a chat identifier or its text; rejects unknown chats. */
  function chatOf(chatOrId) {
    const chat = chatOrId instanceof ChatModel ? chatOrId : Store.Chat.get(chatOrId);
    return chat ? Promise.resolve(chat) : Promise.reject(new Error(`no chat ${chatOrId}`));
  }

  const widText = (wid) => String((wid && wid._serialized) || wid);

  // ---- the store -----------------------------------------------------------------------------

  const Store = {
    Conn: new ConnModel(),
    Chat: new Collection(),
    Msg: new Collection(),
    Contact: new Collection(),
    GroupMetadata: new GroupMetadataCollection(),
    Wid: { createWid },

    /** Sends a text to a chat, which may not exist yet (a person's chat is then created). */
    SendTextMsgToChat: (to, text) => link.post('/page/send', { to: widText(to), body: text }),

    SendMediaToChat: (to, media) =>
      link.post('/page/send-media', {
        to: widText(to),
        data: media.data,
        mimetype: media.mimetype,
        filename: media.filename,
        caption: media.caption,
      }),

    SendVCardToChat: (to, vcard) => link.post('/page/send-vcard', { to: widText(to), vcard }),

    SendLocationToChat: (to, location) =>
      link.post('/page/send-location', {
        to: widText(to),
        lat: location.lat,
        lng: location.lng,
        caption: location.caption,
      }),

    SendLinkToChat: (to, preview) =>
      link.post('/page/send-link', { to: widText(to), link: preview.link, body: preview.text }),

    /**
     * Marks the chat read at once in the page, then tells the server up to which message: all
     * of them, or those up to `upToT` (the service's seconds).
     */
    SendSeen: (chatOrId, upToT) =>
      chatOf(chatOrId).then((chat) => {
        const lastT = chat.msgs.length
          ? Math.max(...chat.msgs.models.map((msg) => msg.t))
          : chat.seenT;
        const seenT = upToT === undefined ? lastT : Math.min(upToT, lastT);
        chat.markSeen(seenT);
        return link.post('/page/seen', { chatId: chat.id._serialized, t: seenT });
      }),

    ChatState: {
      sendChatStateComposing: (wid) => link.post('/page/composing', { chatId: widText(wid) }),
    },

    ChatActions: {
      deleteChat: (chatOrId) =>
        chatOf(chatOrId).then((chat) =>
          link.post('/page/delete-chat', { chatId: chat.id._serialized })
        ),
      clearChat: (chatOrId) =>
        chatOf(chatOrId).then((chat) =>
          link.post('/page/clear-chat', { chatId: chat.id._serialized })
        ),
    },

    Profile: {
      setPushname: (pushname) => link.post('/page/profile', { pushname }),
      setStatus: (status) => link.post('/page/profile', { status }),
      getStatus: (wid) => link.post('/page/status', { id: widText(wid) }),
    },

    QueryExist: (wid) => link.post('/page/exists', { id: widText(wid) }),

    GroupActions: {
      create: (subject, participants) =>
        link.post('/page/group/create', { subject, participants: participants.map(widText) }),
      addParticipant: (group, wid) => groupChange('add', group, wid),
      removeParticipant: (group, wid) => groupChange('remove', group, wid),
      promoteParticipant: (group, wid) => groupChange('promote', group, wid),
      demoteParticipant: (group, wid) => groupChange('demote', group, wid),
      leave: (group) => link.post('/page/group/leave', { groupId: widText(group) }),
      inviteCode: (group) => link.post('/page/group/invite', { groupId: widText(group) }),
      revokeInvite: (group) => link.post('/page/group/revoke', { groupId: widText(group) }),
      joinByCode: (code) => link.post('/page/group/join', { code }),
    },
  };

  function groupChange(action, group, wid) {
    return link.post(`/page/group/${action}`, {
      groupId: widText(group),
      participant: widText(wid),
    });
  }

  global.Store = Store;

  // ---- keeping the store in step with the server ---------------------------------------------

  function upsertContact(data) {
    const contact = Store.Contact.get(data.id);
    if (contact) contact.update(data);
    else Store.Contact.add(new ContactModel(data, data.id === widText(Store.Conn.me)));
  }

  function upsertChat(header) {
    if (header.contact) upsertContact(header.contact);
    const chat = Store.Chat.get(header.id);
    if (chat) {
      chat.update(header);
      return chat;
    }
    return Store.Chat.add(new ChatModel(header));
  }

  function clearAccount() {
    Store.Chat.reset();
    Store.Msg.reset();
    Store.Contact.reset();
    Store.GroupMetadata.reset();
  }

  function showPairingCode(code) {
    Store.Conn.ref = code.token;
    view.showPairing(code);
  }

  function applySnapshot(snapshot) {
    Store.Conn.applyProfile(snapshot);
    if (!snapshot.paired) {
      Store.Conn.setConnected(false);
      clearAccount();
      showPairingCode(snapshot);
      title.show(STEP_CONNECTING);
      return;
    }
    clearAccount();
    upsertContact({ id: snapshot.me, pushname: snapshot.pushname, status: snapshot.status });
    snapshot.contacts.forEach(upsertContact);
    for (const chatData of snapshot.chats) {
      const chat = upsertChat(chatData);
      chatData.messages.forEach((message) => chat.addMsg(message));
    }
    Store.Conn.ref = null;
    Store.Conn.setConnected(true);
    view.showChats();
    title.show(STEP_CHATS);
  }

  const serverEvents = {
    snapshot: applySnapshot,
    reload: () => window.location.reload(),
    token: (code) => {
      if (!Store.Conn.connected) showPairingCode(code);
    },
    unpaired: (code) => {
      Store.Conn.setConnected(false);
      clearAccount();
      showPairingCode(code);
      title.show(STEP_CONNECTING);
    },
    message: ({ chat, message }) => {
      upsertChat(chat).addMsg(message);
      view.changed();
    },
    seen: ({ chatId, seenT }) => {
      const chat = Store.Chat.get(chatId);
      if (chat) chat.markSeen(seenT);
      view.changed();
    },
    'chat-removed': ({ chatId }) => {
      const chat = Store.Chat.remove(chatId);
      if (chat) chat.clearMsgs();
      view.changed();
    },
    'chat-cleared': ({ chatId }) => {
      const chat = Store.Chat.get(chatId);
      if (chat) chat.clearMsgs();
      view.changed();
    },
    chat: (header) => {
      upsertChat(header);
      view.changed();
    },
    profile: (profile) => {
      Store.Conn.applyProfile(profile);
      upsertContact({ id: profile.me, pushname: profile.pushname, status: profile.status });
      view.changed();
    },
  };

  function connectToServer() {
    const source = new EventSource('/events');
    for (const [name, handle] of Object.entries(serverEvents)) {
      source.addEventListener(name, (event) => handle(JSON.parse(event.data)));
    }
  }

  // ---- what the person at the screen sees ----------------------------------------------------

  const QUIET_ZONE_MODULES = 4;
  const QR_TARGET_PIXELS = 300;

  /** Draws the pairing code on the canvas: dark modules on white, with the quiet zone. */
  function drawQr(canvas, qr) {
    const modules = qr.size + 2 * QUIET_ZONE_MODULES;
    const scale = Math.max(4, Math.floor(QR_TARGET_PIXELS / modules));
    canvas.width = modules * scale;
    canvas.height = modules * scale;
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = '#122e31';
    qr.rows.forEach((row, y) => {
      for (let x = 0; x < row.length; x++) {
        if (row[x] === '1') {
          context.fillRect(
            (x + QUIET_ZONE_MODULES) * scale,
            (y + QUIET_ZONE_MODULES) * scale,
            scale,
            scale
          );
        }
      }
    });
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  const RENDER_DELAY_MS = 100;
  const SHOWN_MESSAGES = 200;

  /** The two layouts: the pairing code, or the chat list with the selected conversation. */
  class View {
    constructor() {
      this.app = document.getElementById('app');
      this.pairing = document.getElementById('pairing');
      this.chats = document.getElementById('chats');
      this.chatList = document.getElementById('chat-list');
      this.conversation = document.getElementById('conversation');
      this.account = document.getElementById('account');
      this.selected = null;
      this.renderPending = false;
      this.chats.remove();
      document.getElementById('pair-now').addEventListener('click', () => this.pairNow());
    }

    /** Shows the code; the canvas is the first one of the page, as the program expects. */
    showPairing(code) {
      if (!this.pairing.isConnected) this.app.prepend(this.pairing);
      this.chats.remove();
      const holder = document.getElementById('qr');
      holder.dataset.ref = code.token;
      drawQr(document.getElementById('qr-canvas'), code.qr);
    }

    /** The phone scanned the code: the pairing section and its canvas leave the page. */
    showChats() {
      this.pairing.remove();
      if (!this.chats.isConnected) this.app.append(this.chats);
      this.changed();
    }

    pairNow() {
      postJson('/api/pair', { token: document.getElementById('qr').dataset.ref }).catch((error) =>
        console.error(`pairing failed: ${error.message}`)
      );
    }

    /** Coalesces re-rendering; a page kept in the background gets timers only now and then. */
    changed() {
      if (this.renderPending) return;
      this.renderPending = true;
      setTimeout(() => {
        this.renderPending = false;
        if (this.chats.isConnected) this.render();
      }, RENDER_DELAY_MS);
    }

    render() {
      const me = Store.Conn.me ? `+${Store.Conn.me.user}` : '';
      this.account.textContent = `${Store.Conn.pushname} ${me}`.trim();
      this.renderChatList();
      this.renderConversation();
    }

    renderChatList() {
      const chats = Store.Chat.models.sort((a, b) => b.t - a.t);
      this.chatList.replaceChildren(...chats.map((chat) => this.chatItem(chat)));
    }

    chatItem(chat) {
      const item = element('li', chat === this.selected ? 'chat selected' : 'chat');
      item.dataset.id = chat.id._serialized;
      item.append(element('span', 'chat-title', chat.formattedTitle));
      const last = chat.msgs.models[chat.msgs.length - 1];
      item.append(element('span', 'chat-preview', last ? last.body : ''));
      if (chat.unreadCount > 0) item.append(element('span', 'unread', String(chat.unreadCount)));
      item.addEventListener('click', () => {
        this.selected = chat;
        this.render();
      });
      return item;
    }

    renderConversation() {
      if (this.selected && !Store.Chat.get(this.selected.id)) this.selected = null;
      const chat = this.selected;
      if (!chat) {
        this.conversation.replaceChildren(element('p', 'hint', 'Escolha uma conversa.'));
        return;
      }
      const header = element('header', 'conversation-title', chat.formattedTitle);
      const list = element('ol', 'messages');
      for (const msg of chat.msgs.models.slice(-SHOWN_MESSAGES)) list.append(this.messageItem(msg));
      this.conversation.replaceChildren(header, list);
      list.scrollTop = list.scrollHeight;
    }

    messageItem(msg) {
      const item = element('li', msg.fromMe ? 'message out' : 'message in');
      if (msg.isGroupMsg && !msg.fromMe) {
        item.append(element('span', 'author', msg.senderObj.formattedName));
      }
      const body = element('div', 'body');
      body.append(ChatText.formatChatText(msg.body || `[${msg.type}]`));
      item.append(body, element('span', 'time', ChatText.clockTime(msg.at)));
      return item;
    }
  }

  const view = new View();
  title.show(STEP_LOADING);
  connectToServer();
})(window);
