'use strict';

const { EventEmitter } = require('node:events');
const crypto = require('node:crypto');

const { badRequest, notFound, conflict } = require('./errors');
const ids = require('./ids');
const { newPairingToken, qrMatrix } = require('./pairing');

const MAX_BODY_CHARS = 65536;
const MAX_NAME_CHARS = 100;
const DEFAULT_CONTACT_STATUS = 'Disponível';

/**
 * The simulated chat service: one shop account with its pairing state, its chats and
 * everything the shop's web client delivered. Every change is announced as a 'page' event
 * (for the web client pages) and, when a customer's conversation is concerned, as a 'phone'
 * event (for the customers' phone pages). Every operation checks its input first and throws a
 * RequestError before it changes anything.
 */
class ChatService extends EventEmitter {
  /**
   * @param {object} options
   * @param {string} options.ownNumber digits of the shop's own account
   * @param {string} [options.pushname] the shop's display name
   * @param {number} [options.tokenSeconds] how long one pairing code is shown
   * @param {() => number} [options.clock] milliseconds since the epoch
   */
  constructor({ ownNumber, pushname = 'Loja Pontuaro', tokenSeconds = 20, clock = Date.now }) {
    super();
    this.ownNumber = ownNumber;
    this.me = ids.personId(ownNumber);
    this.tokenSeconds = tokenSeconds;
    this.clock = clock;
    this.profile = { pushname, status: DEFAULT_CONTACT_STATUS, battery: 87, plugged: true };
    this.lastT = 0;
    this.rotation = null;
    this.clear();
    this.startRotation();
  }

  /** Stops the pairing code rotation; the service is not used afterwards. */
  close() {
    this.stopRotation();
  }

  // ---- pairing -------------------------------------------------------------------------------

  /** The phone scans the code: with a token, only the code shown right now pairs. */
  pair(token) {
    if (this.paired) throw conflict('already paired');
    if (token !== undefined && token !== this.token) {
      throw conflict('this pairing code is no longer shown; scan the current one');
    }
    this.paired = true;
    this.token = null;
    this.stopRotation();
    this.emit('page', 'snapshot', this.pageSnapshot());
  }

  /** The session is ended from the phone. */
  unpair() {
    if (!this.paired) throw conflict('not paired');
    this.paired = false;
    this.token = newPairingToken();
    this.startRotation();
    this.emit('page', 'unpaired', this.pairingCode());
  }

  /** The web client page reloads itself, as the real one does on updates; pairing stays. */
  reloadPage() {
    this.emit('page', 'reload', {});
  }

  /** Empties chats, outbox and seen marks and ends the session. */
  reset() {
    this.clear();
    this.startRotation();
    this.emit('page', 'snapshot', this.pageSnapshot());
    this.emit('phone', null, 'reset', {});
  }

  clear() {
    this.paired = false;
    this.token = newPairingToken();
    this.chats = new Map();
    this.contacts = new Map();
    this.outbox = [];
    this.seen = [];
    // The seen marks with the time each one read up to, for the record.
    this.seenRecord = [];
  }

  startRotation() {
    this.stopRotation();
    this.rotation = setInterval(() => this.rotateToken(), this.tokenSeconds * 1000);
    this.rotation.unref();
  }

  stopRotation() {
    if (this.rotation) clearInterval(this.rotation);
    this.rotation = null;
  }

  rotateToken() {
    this.token = newPairingToken();
    this.emit('page', 'token', this.pairingCode());
  }

  pairingCode() {
    return { token: this.token, qr: qrMatrix(this.token) };
  }

  // ---- customers -----------------------------------------------------------------------------

  /**
   * A customer writes to the shop. With `group`, the message is written in that group chat
   * (created on first use).
   * @returns {{id: string, t: number}}
   */
  receiveIncoming(input) {
    const request = checkObject(input);
    const from = checkSender(request.from);
    if (from === this.ownNumber) throw badRequest("from is the shop's own number");
    const phone = checkPhoneOfHidden(request.phone, from);
    const pushname = checkOptionalText(request.pushname, 'pushname', MAX_NAME_CHARS);
    const body = checkBody(request.body, 'body');
    const groupId = request.group === undefined ? null : checkGroupId(request.group);
    const groupName = checkOptionalText(request.groupName, 'groupName', MAX_NAME_CHARS);

    const sender = this.rememberContact(senderId(from), pushname, phone);
    const chat = groupId
      ? this.groupForIncoming(groupId, groupName, sender.id)
      : this.personChat(sender.id);
    const message = this.addMessage(chat, {
      fromMe: false,
      from: chat.id,
      to: this.me,
      author: groupId ? sender.id : undefined,
      notifyName: sender.pushname,
      type: 'chat',
      body,
    });
    return { id: message.id, t: message.t };
  }

  rememberContact(id, pushname, phone) {
    let contact = this.contacts.get(id);
    if (!contact) {
      contact = { id, pushname: '', status: DEFAULT_CONTACT_STATUS };
      this.contacts.set(id, contact);
    }
    if (pushname) contact.pushname = pushname;
    if (phone) contact.phoneNumber = ids.personId(phone);
    return contact;
  }

  personChat(id) {
    let chat = this.chats.get(id);
    if (!chat) {
      chat = newChat(id, false, this.nowSeconds());
      this.chats.set(id, chat);
    }
    return chat;
  }

  groupForIncoming(groupId, groupName, senderId) {
    let chat = this.chats.get(groupId);
    if (!chat) {
      chat = newChat(groupId, true, this.nowSeconds());
      chat.group = newGroup(groupName || `Grupo ${ids.userPart(groupId)}`, senderId, chat.t);
      chat.group.participants.push(participant(this.me));
      this.chats.set(groupId, chat);
    }
    if (!findParticipant(chat, senderId)) chat.group.participants.push(participant(senderId));
    return chat;
  }

  nowSeconds() {
    return Math.floor(this.clock() / 1000);
  }

  /** Timestamps in seconds, strictly increasing, so that every message has its own. */
  nextT() {
    this.lastT = Math.max(this.nowSeconds(), this.lastT + 1);
    return this.lastT;
  }

  addMessage(chat, fields) {
    const t = this.nextT();
    const message = {
      id: ids.messageId(fields.fromMe, chat.id),
      chatId: chat.id,
      t,
      at: this.clock(),
      ack: fields.fromMe ? 1 : 0,
      ...fields,
    };
    if (message.author === undefined) delete message.author;
    chat.messages.push(message);
    chat.t = t;
    // An unpaired web client holds no chats; it gets them all with the snapshot on pairing.
    if (this.paired) this.emit('page', 'message', { chat: this.chatHeader(chat), message });
    this.emit('phone', phoneNumberOf(chat), 'message', phoneMessage(chat, message));
    return message;
  }

  // ---- what the web client does --------------------------------------------------------------

  /**
   * The web client delivers something to a chat. `kind` is "chat" for a text; files ("media"),
   * contact cards, locations and links carry their own members.
   * @returns the outbox entry
   */
  deliver(kind, input) {
    this.requirePaired();
    const request = checkObject(input);
    const to = checkChatId(request.to, 'to');
    const content = checkDeliveryContent(kind, request);
    if (ids.isGroupId(to)) this.requireGroup(to);
    const chat = ids.isGroupId(to) ? this.chats.get(to) : this.personChat(to);
    if (chat.isReadOnly) throw conflict(`${to} is read-only: the shop left this group`);
    const message = this.addMessage(chat, {
      fromMe: true,
      from: this.me,
      to,
      type: content.type,
      body: content.body,
      ...content.extra,
    });
    const entry = { to, body: content.body, at: message.at };
    if (kind !== 'chat')
      Object.assign(entry, { type: kind === 'media' ? content.type : kind }, content.extra);
    this.outbox.push(entry);
    return entry;
  }

  /** The shop's web client shows the customer that a reply is being typed. */
  composing(input) {
    this.requirePaired();
    const chatId = checkChatId(checkObject(input).chatId, 'chatId');
    this.emit('phone', phoneNumberOfId(chatId), 'composing', { chatId });
  }

  /**
   * Marks a chat seen: its messages up to `t` (all of them without `t`) are read, so its unread
   * count drops to zero unless a newer message has arrived in the meantime.
   */
  markSeen(input) {
    this.requirePaired();
    const request = checkObject(input);
    const chat = this.requireChat(checkChatId(request.chatId, 'chatId'));
    const lastT = chat.messages.length ? chat.messages[chat.messages.length - 1].t : 0;
    const upTo =
      request.t === undefined
        ? lastT
        : checkNumberValue(request.t, 't', 0, Number.MAX_SAFE_INTEGER);
    chat.seenT = Math.max(chat.seenT, Math.min(upTo, lastT));
    const mark = { chatId: chat.id, at: this.clock() };
    this.seen.push(mark);
    this.seenRecord.push({ ...mark, seenT: chat.seenT });
    this.emit('page', 'seen', { chatId: chat.id, seenT: chat.seenT });
    this.emit('phone', phoneNumberOf(chat), 'seen', { seenT: chat.seenT });
    return mark;
  }

  deleteChat(input) {
    this.requirePaired();
    const chat = this.requireChat(checkChatId(checkObject(input).chatId, 'chatId'));
    this.chats.delete(chat.id);
    this.emit('page', 'chat-removed', { chatId: chat.id });
  }

  clearChat(input) {
    this.requirePaired();
    const chat = this.requireChat(checkChatId(checkObject(input).chatId, 'chatId'));
    chat.messages = [];
    this.emit('page', 'chat-cleared', { chatId: chat.id });
  }

  setProfile(input) {
    this.requirePaired();
    const request = checkObject(input);
    const pushname = checkOptionalText(request.pushname, 'pushname', MAX_NAME_CHARS);
    const status = checkOptionalText(request.status, 'status', 139);
    if (request.pushname !== undefined && !pushname.trim()) {
      throw badRequest('pushname must not be blank');
    }
    if (request.pushname !== undefined) this.profile.pushname = pushname;
    if (request.status !== undefined) this.profile.status = status;
    this.emit('page', 'profile', this.profileView());
    return this.profileView();
  }

  /** Whether a number is on the service: every well-formed person's number is. */
  numberExists(input) {
    this.requirePaired();
    const id = checkObject(input).id;
    return { id: typeof id === 'string' ? id : '', exists: ids.isPersonId(id) };
  }

  /** The status text a contact shows on its profile. */
  contactStatus(input) {
    this.requirePaired();
    const id = checkChatId(checkObject(input).id, 'id');
    if (id === this.me) return { id, status: this.profile.status };
    const contact = this.contacts.get(id);
    if (!contact) throw notFound(`${id} is not a known contact`);
    return { id, status: contact.status };
  }

  // ---- groups --------------------------------------------------------------------------------

  createGroup(input) {
    this.requirePaired();
    const request = checkObject(input);
    const subject = checkBody(request.subject, 'subject', MAX_NAME_CHARS);
    if (!Array.isArray(request.participants) || request.participants.length === 0) {
      throw badRequest('participants must be a non-empty array of person chat identifiers');
    }
    const members = [...new Set(request.participants.map((p) => checkPersonId(p, 'participants')))];
    const t = this.nextT();
    const chat = newChat(ids.newGroupId(this.ownNumber, t), true, t);
    chat.group = newGroup(subject, this.me, t);
    for (const id of members) {
      if (id !== this.me) chat.group.participants.push(participant(id));
    }
    this.chats.set(chat.id, chat);
    this.emit('page', 'chat', this.chatHeader(chat));
    return { id: chat.id };
  }

  /** Adds, removes, promotes or demotes one participant; the shop must be an admin. */
  changeParticipant(action, input) {
    this.requirePaired();
    const request = checkObject(input);
    const chat = this.requireGroup(checkGroupId(request.groupId));
    const id = checkPersonId(request.participant, 'participant');
    this.requireAdmin(chat);
    const member = findParticipant(chat, id);
    if (action === 'add') {
      if (member) throw conflict(`${id} is already in the group`);
      chat.group.participants.push(participant(id));
    } else if (!member) {
      throw notFound(`${id} is not in the group`);
    } else if (action === 'remove') {
      chat.group.participants = chat.group.participants.filter((p) => p.id !== id);
    } else {
      member.isAdmin = action === 'promote';
    }
    this.emit('page', 'chat', this.chatHeader(chat));
    return this.groupView(chat);
  }

  leaveGroup(input) {
    this.requirePaired();
    const chat = this.requireGroup(checkGroupId(checkObject(input).groupId));
    if (!findParticipant(chat, this.me)) throw conflict('the shop is not in this group');
    chat.group.participants = chat.group.participants.filter((p) => p.id !== this.me);
    chat.isReadOnly = true;
    this.emit('page', 'chat', this.chatHeader(chat));
  }

  /** The group's current invitation code; `revoke` replaces it with a new one first. */
  inviteCode(input, revoke = false) {
    this.requirePaired();
    const chat = this.requireGroup(checkGroupId(checkObject(input).groupId));
    this.requireAdmin(chat);
    if (revoke || !chat.group.inviteCode) chat.group.inviteCode = newInviteCode();
    return { groupId: chat.id, code: chat.group.inviteCode };
  }

  joinByCode(input) {
    this.requirePaired();
    const code = checkBody(checkObject(input).code, 'code', 64);
    const chat = [...this.chats.values()].find((c) => c.group && c.group.inviteCode === code);
    if (!chat) throw notFound('no group has this invitation code');
    if (findParticipant(chat, this.me)) throw conflict('the shop is already in this group');
    chat.group.participants.push(participant(this.me));
    chat.isReadOnly = false;
    this.emit('page', 'chat', this.chatHeader(chat));
    return { groupId: chat.id };
  }

  // ---- checks --------------------------------------------------------------------------------

  requirePaired() {
    if (!this.paired) throw conflict('the web client is not paired');
  }

  requireChat(id) {
    const chat = this.chats.get(id);
    if (!chat) throw notFound(`no chat ${id}`);
    return chat;
  }

  requireGroup(id) {
    const chat = this.requireChat(id);
    if (!chat.isGroup) throw badRequest(`${id} is not a group`);
    return chat;
  }

  requireAdmin(chat) {
    const me = findParticipant(chat, this.me);
    if (!me || !(me.isAdmin || me.isSuperAdmin)) throw conflict('the shop is not an admin here');
  }

  // ---- views ---------------------------------------------------------------------------------

  unreadCount(chat) {
    return chat.messages.filter((m) => !m.fromMe && m.t > chat.seenT).length;
  }

  profileView() {
    return { me: this.me, ...this.profile };
  }

  groupView(chat) {
    const { inviteCode, ...metadata } = chat.group;
    return { id: chat.id, ...metadata };
  }

  /** A chat without its messages, as the page keeps it. */
  chatHeader(chat) {
    const contact = chat.isGroup ? null : this.contacts.get(chat.id) || null;
    return {
      id: chat.id,
      isGroup: chat.isGroup,
      name: chat.isGroup ? chat.group.subject : (contact && contact.pushname) || '',
      t: chat.t,
      seenT: chat.seenT,
      isReadOnly: chat.isReadOnly,
      contact,
      group: chat.isGroup ? this.groupView(chat) : null,
    };
  }

  /** Everything a web client page needs to show the account, or the pairing code. */
  pageSnapshot() {
    if (!this.paired) return { paired: false, ...this.profileView(), ...this.pairingCode() };
    return {
      paired: true,
      ...this.profileView(),
      contacts: [...this.contacts.values()],
      chats: [...this.chats.values()].map((chat) => ({
        ...this.chatHeader(chat),
        messages: chat.messages,
      })),
    };
  }

  /** One customer's conversation with the shop, as the phone page shows it. */
  conversation(number) {
    const chat = this.chats.get(senderId(number));
    return {
      number,
      shop: this.profile.pushname,
      messages: chat ? chat.messages.map((m) => phoneMessage(chat, m)) : [],
    };
  }

  /**
   * Everything the service kept, for tests that check a whole run afterwards: every chat with
   * all its messages (also those the web client no longer holds), every seen mark with the time
   * of the newest message it read up to (`seenT`), and the outbox.
   */
  record() {
    return {
      me: this.me,
      chats: [...this.chats.values()].map((chat) => ({
        id: chat.id,
        isGroup: chat.isGroup,
        seenT: chat.seenT,
        unreadCount: this.unreadCount(chat),
        phone: (this.contacts.get(chat.id) || {}).phoneNumber || null,
        messages: chat.messages.map((m) => ({
          id: m.id,
          fromMe: m.fromMe,
          t: m.t,
          at: m.at,
          type: m.type,
          body: m.body,
        })),
      })),
      seen: this.seenRecord,
      outbox: this.outbox,
    };
  }

  /** The state for the control API. */
  publicState() {
    return {
      paired: this.paired,
      token: this.token,
      me: this.me,
      pushname: this.profile.pushname,
      chats: [...this.chats.values()].map((chat) => ({
        id: chat.id,
        isGroup: chat.isGroup,
        name: this.chatHeader(chat).name,
        messages: chat.messages.length,
        unreadCount: this.unreadCount(chat),
        seenT: chat.seenT,
      })),
      outbox: this.outbox.length,
      seen: this.seen.length,
    };
  }
}

// ---- helpers -------------------------------------------------------------------------------

function newChat(id, isGroup, t) {
  return { id, isGroup, t, seenT: 0, isReadOnly: false, messages: [], group: null };
}

function newGroup(subject, owner, creation) {
  return {
    subject,
    owner,
    creation,
    desc: '',
    participants: [{ id: owner, isAdmin: true, isSuperAdmin: true }],
    inviteCode: null,
  };
}

const participant = (id) => ({ id, isAdmin: false, isSuperAdmin: false });
const findParticipant = (chat, id) => chat.group.participants.find((p) => p.id === id);
const newInviteCode = () => crypto.randomBytes(16).toString('base64url').slice(0, 22);

/**
 * The customer whose phone shows this chat, or null for a group: the number, or the whole
 * identifier of a chat under a hidden identifier.
 */
const phoneNumberOf = (chat) => phoneNumberOfId(chat.id);
const phoneNumberOfId = (id) =>
  ids.isPersonId(id) ? ids.userPart(id) : ids.isHiddenId(id) ? id : null;

/** The chat identifier of a customer given as a number or as a hidden identifier. */
const senderId = (from) => (ids.isHiddenId(from) ? from : ids.personId(from));

function phoneMessage(chat, message) {
  return {
    id: message.id,
    fromShop: message.fromMe,
    type: message.type,
    body: message.body,
    t: message.t,
    at: message.at,
    seen: !message.fromMe && message.t <= chat.seenT,
  };
}

function checkObject(input) {
  if (input === null || typeof input !== 'object' || Array.isArray(input)) {
    throw badRequest('the request body must be a JSON object');
  }
  return input;
}

function checkNumber(value, name) {
  if (typeof value !== 'string' || !/^\d{8,15}$/.test(value)) {
    throw badRequest(`${name} must be the number as 8 to 15 digits, e.g. "5511987654321"`);
  }
  return value;
}

/** A customer who writes: the number's digits, or a hidden identifier ("…@lid"). */
function checkSender(value) {
  if (ids.isHiddenId(value)) return value;
  return checkNumber(value, 'from');
}

/** The number the web client knows for a hidden identifier, when the request names one. */
function checkPhoneOfHidden(value, from) {
  if (value === undefined || value === null) return '';
  if (!ids.isHiddenId(from)) throw badRequest('phone is only for a from such as "…@lid"');
  return checkNumber(value, 'phone');
}

function checkOptionalText(value, name, maxChars) {
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw badRequest(`${name} must be a string`);
  if (value.length > maxChars) throw badRequest(`${name} is longer than ${maxChars} characters`);
  return value;
}

function checkBody(value, name, maxChars = MAX_BODY_CHARS) {
  if (typeof value !== 'string' || value.trim() === '') {
    throw badRequest(`${name} must be a non-empty string`);
  }
  if (value.length > maxChars) throw badRequest(`${name} is longer than ${maxChars} characters`);
  return value;
}

function checkChatId(value, name) {
  if (!ids.isChatId(value)) {
    throw badRequest(`${name} must be a chat identifier such as "5511987654321@c.us"`);
  }
  return value;
}

function checkPersonId(value, name) {
  if (!ids.isPersonId(value)) {
    throw badRequest(`${name} must hold person chat identifiers such as "5511987654321@c.us"`);
  }
  return value;
}

function checkGroupId(value) {
  const id = typeof value === 'string' && !value.includes('@') ? `${value}@g.us` : value;
  if (!ids.isGroupId(id))
    throw badRequest('the group must be a group identifier such as "120363012345678901@g.us"');
  return id;
}

function checkNumberValue(value, name, min, max) {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (typeof number !== 'number' || !Number.isFinite(number) || number < min || number > max) {
    throw badRequest(`${name} must be a number from ${min} to ${max}`);
  }
  return number;
}

/** What one kind of delivery carries, checked: its message type, body and extra members. */
function checkDeliveryContent(kind, request) {
  switch (kind) {
    case 'chat':
      return { type: 'chat', body: checkBody(request.body, 'body'), extra: {} };
    case 'media': {
      const filename = checkBody(request.filename, 'filename', 255);
      const mimetype = checkBody(request.mimetype, 'mimetype', 100);
      if (!/^[a-z]+\/[\w.+-]*$/i.test(mimetype))
        throw badRequest('mimetype must look like "image/png"');
      if (typeof request.data !== 'string' || !/^[A-Za-z0-9+/]+=*$/.test(request.data)) {
        throw badRequest('data must be the file content in Base64');
      }
      return {
        type: mimetype.startsWith('image/') ? 'image' : 'document',
        body: checkOptionalText(request.caption, 'caption', MAX_BODY_CHARS),
        extra: { filename, mimetype, size: Buffer.byteLength(request.data, 'base64') },
      };
    }
    case 'vcard': {
      const vcard = checkBody(request.vcard, 'vcard');
      if (!/^BEGIN:VCARD\n[\s\S]*\nEND:VCARD$/.test(vcard)) {
        throw badRequest('vcard must run from BEGIN:VCARD to END:VCARD');
      }
      return { type: 'vcard', body: vcard, extra: {} };
    }
    case 'location':
      return {
        type: 'location',
        body: checkOptionalText(request.caption, 'caption', MAX_BODY_CHARS),
        extra: {
          lat: checkNumberValue(request.lat, 'lat', -90, 90),
          lng: checkNumberValue(request.lng, 'lng', -180, 180),
        },
      };
    case 'link': {
      const link = checkBody(request.link, 'link', 2048);
      if (!/^https?:\/\/\S+$/i.test(link))
        throw badRequest('link must be an http or https address');
      const text = checkOptionalText(request.body, 'body', MAX_BODY_CHARS);
      return { type: 'chat', body: text ? `${link}\n${text}` : link, extra: { link } };
    }
    default:
      throw badRequest(`unknown delivery kind ${kind}`);
  }
}

module.exports = { ChatService, DEFAULT_CONTACT_STATUS };
