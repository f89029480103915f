'use strict';

const crypto = require('node:crypto');

const PERSON_SUFFIX = '@c.us';
const GROUP_SUFFIX = '@g.us';
const HIDDEN_SUFFIX = '@lid';

/** A person's chat identifier: the digits of the number followed by "@c.us". */
const personId = (digits) => `${digits}${PERSON_SUFFIX}`;

const isPersonId = (id) => typeof id === 'string' && /^\d{8,15}@c\.us$/.test(id);
const isGroupId = (id) => typeof id === 'string' && /^\d{8,20}(-\d{6,12})?@g\.us$/.test(id);
/** A person's hidden identifier: digits that are not the phone number, then "@lid". */
const isHiddenId = (id) => typeof id === 'string' && /^\d{8,20}@lid$/.test(id);
const isChatId = (id) => isPersonId(id) || isGroupId(id) || isHiddenId(id);

/** The part before the at sign: a person's digits or a group's number. */
const userPart = (id) => id.slice(0, id.indexOf('@'));

/** Upper-case hexadecimal like the service's own message keys. */
const randomKey = (bytes = 10) => crypto.randomBytes(bytes).toString('hex').toUpperCase();

/** A message key as the service serialises it: direction, chat and a random part. */
const messageId = (fromMe, chatId) => `${fromMe}_${chatId}_${randomKey()}`;

/** A new group's identifier: its creator's digits and the creation time in seconds. */
const newGroupId = (creatorDigits, t) => `${creatorDigits}-${t}${GROUP_SUFFIX}`;

module.exports = {
  PERSON_SUFFIX,
  GROUP_SUFFIX,
  HIDDEN_SUFFIX,
  personId,
  isPersonId,
  isGroupId,
  isHiddenId,
  isChatId,
  userPart,
  randomKey,
  messageId,
  newGroupId,
};
