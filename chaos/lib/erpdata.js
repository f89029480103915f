'use strict';

// The chaos run's ERP: the demo shop (erp/demo-data.sql, loaded before this) plus generated
// customers whose phones are written in every form an ERP writes, a few more shops (their
// phones identify staff), and a trigger that refuses certain registrations. Everything comes
// from the seed. The generator knows each customer's true lines; the oracle never uses them (it
// reads the ERP), but the tests check that the oracle's reading finds them again.

const SHOP_AREA = '11';
const AREAS = ['11', '11', '11', '17', '19', '21', '15', '41', '51', '61', '71', '85', '31', '48'];
const FIRST = ['ROBERTO', 'CARLA', 'PAULO', 'MARCIA', 'JORGE', 'LUCIANA', 'RAFAEL', 'PATRICIA',
  'EDUARDO', 'FERNANDA', 'SERGIO', 'RENATA', 'MARCOS', 'SANDRA', 'TIAGO', 'ALINE', 'VITOR',
  'CAMILA', 'DIEGO', 'BRUNA'];
const LAST = ['ALVES', 'SOUZA', 'LIMA', 'COSTA', 'ROCHA', 'DIAS', 'MOURA', 'NUNES', 'RAMOS',
  'PINTO', 'FREITAS', 'BARROS', 'CARDOSO', 'TEIXEIRA', 'MENDES', 'CASTRO'];
// Customers of erp/demo-data.sql the schedule lets write (Júlia has credit rows in two of the
// chain's companies).
const DEMO_CUSTOMERS = [
  { codigo: 1, razao: 'MARIA DA SILVA', lines: ['+5511987654321'] },
  { codigo: 2, razao: 'JOÃO PEREIRA', lines: ['+5511987651111'] },
  { codigo: 3, razao: 'ANA SOUZA', lines: ['+5511999991234'] },
  { codigo: 6, razao: 'BEATRIZ LOJA', lines: ['+551133337777'] },
  { codigo: 7, razao: 'LUCAS ZERADO', lines: ['+5511966662222'] },
  { codigo: 8, razao: 'JÚLIA MENDES', lines: ['+5511944443333'] },
];
// A second company of the chain, whose credit rows count with its own coefficient.
const SECOND_COMPANY = 2;
// Lines of the demo data that are nobody's customer line to generate again.
const DEMO_LINES = ['+5511987654321', '+5511987651111', '+5511999991234', '+551133335555',
  '+5511977770000', '+551133337777', '+5511966662222', '+5511944443333', '+551133334444',
  '+551133336666', '+5511999990000'];
const DEMO_STAFF = [
  { codigo: 1, nome: 'Mercado Bom Preço', line: '+551133334444' },
  { codigo: 2, nome: 'Filial Centro', line: '+551133335555' },
];
const FIRST_CODE = 1001;
const FIRST_SHOP_CODE = 11;
// The names the ERP's trigger refuses to register.
const REFUSED_NAME_PART = 'RECUSAD';

const hyphen = (local) => `${local.slice(0, -4)}-${local.slice(-4)}`;

/** Written forms of a mobile line (area, 9-digit local starting 9[6-9]). */
function mobileForms(area, local) {
  const old = local.slice(1);
  const forms = [
    `(${area}) ${hyphen(local)}`,
    `(${area})${hyphen(local)}`,
    `${area} ${hyphen(local)}`,
    `${area}${local}`,
    `+55 ${area} ${hyphen(local)}`,
    `+55 (0${area}) ${hyphen(local)}`,
    `+55${area}${local}`,
    `${area}.${local.slice(0, 5)}.${local.slice(5)}`,
    `(${area}) ${local[0]} ${local.slice(1, 5)} ${local.slice(5)}`,
    `0 15 ${area} ${hyphen(local)}`,
    `0xx${area} ${hyphen(local)}`,
    `0${area} ${hyphen(local)}`,
    `(${area}) ${hyphen(old)}`,
  ];
  if (area === SHOP_AREA) forms.push(hyphen(local), local, hyphen(old), `${local.slice(0, 5)}.${local.slice(5)}`);
  return forms;
}

/** Written forms of a landline (area, 8-digit local starting 2-5), extensions included. */
function landlineForms(area, local, extension) {
  const forms = [
    `(${area}) ${hyphen(local)}`,
    `${area} ${hyphen(local)} ramal ${extension}`,
    `(${area}) ${hyphen(local)} r. ${extension}`,
    `${area} ${hyphen(local)} x${extension}`,
    `${area} ${hyphen(local)}-${extension}`,
    `(${area}) ${hyphen(local)} ext ${extension}`,
    `0 21 ${area} ${hyphen(local)}`,
  ];
  if (area === SHOP_AREA) forms.push(hyphen(local), `${hyphen(local)} ramal ${extension}`);
  return forms;
}

/**
 * Whether a written form is one number and nothing else, as a company's phone must be to make
 * its line staff: digits and + ( ) - . / and blanks, no extension after a hyphen.
 */
function isSoleNumber(form) {
  return /^[0-9+()\-./ ]+$/.test(form) && !/-\d{4}-\d{1,4}$/.test(form);
}

/** Two numbers in one field; the second one without area code takes the first one's. */
function twoNumberForms(area, mobile, landline) {
  return [
    `(${area}) ${hyphen(mobile)} / ${hyphen(landline)}`,
    `(${area}) ${hyphen(mobile)} ou ${hyphen(landline)}`,
    `${area} ${hyphen(landline)}; ${area} ${hyphen(mobile)}`,
    `(${area}) ${hyphen(landline)} e ${hyphen(mobile)}`,
  ];
}

/** Ways a member of staff types a customer's number. */
function typedForms(line) {
  const match = /^\+55(\d{2})(\d{8,9})$/.exec(line);
  if (!match) return [line];
  const [, area, local] = match;
  const forms = [`(${area}) ${hyphen(local)}`, `${area}${local}`, `${area} ${hyphen(local)}`,
    `+55 ${area} ${hyphen(local)}`];
  if (area === SHOP_AREA) forms.push(hyphen(local), local);
  return forms;
}

function sqlText(value) {
  if (value === null || value === undefined) return 'NULL';
  return `'${String(value).replace(/\\/g, '\\\\').replace(/'/g, "''")}'`;
}

/**
 * The generated ERP for a seed: {sql, customers, staff, demoCustomers}. customers: {codigo,
 * razao, lines (true lines), chatIds (how the chat service names them), credit (null: no credit
 * row)}.
 */
function generateErp(prng, count) {
  const used = new Set(DEMO_LINES);
  const newLocal = (area, kind) => {
    for (;;) {
      const local =
        kind === 'mobile'
          ? `9${prng.int(6, 9)}${String(prng.int(0, 9999999)).padStart(7, '0')}`
          : `${prng.int(2, 5)}${String(prng.int(0, 9999999)).padStart(7, '0')}`;
      const line = `+55${area}${local}`;
      if (!used.has(line)) {
        used.add(line);
        return { local, line };
      }
    }
  };
  const customers = [];
  for (let i = 0; i < count; i++) {
    const codigo = FIRST_CODE + i;
    const area = prng.pick(AREAS);
    const mobile = newLocal(area, 'mobile');
    const layout = prng.weighted({ one: 55, twice: 10, second: 10, landlineAndMobile: 12, together: 13 });
    let fone1 = null;
    let fone2 = null;
    let lines = [mobile.line];
    if (layout === 'one') fone1 = prng.pick(mobileForms(area, mobile.local));
    if (layout === 'twice') {
      fone1 = prng.pick(mobileForms(area, mobile.local));
      fone2 = prng.pick(mobileForms(area, mobile.local));
    }
    if (layout === 'second') fone2 = prng.pick(mobileForms(area, mobile.local));
    if (layout === 'landlineAndMobile' || layout === 'together') {
      const landline = newLocal(area, 'landline');
      lines = [mobile.line, landline.line];
      if (layout === 'landlineAndMobile') {
        fone1 = prng.pick(landlineForms(area, landline.local, prng.int(1, 999)));
        fone2 = prng.pick(mobileForms(area, mobile.local));
      } else {
        fone1 = prng.pick(twoNumberForms(area, mobile.local, landline.local));
      }
    }
    // The chat service names an old mobile account by its 8-digit number sometimes.
    const chatIds = [`${mobile.line.slice(1)}@c.us`];
    if (prng.chance(0.15)) chatIds[0] = `55${area}${mobile.local.slice(1)}@c.us`;
    const credit = prng.chance(0.8) ? Math.round(prng.range(0, 60000)) / 10 : null;
    // Some customers buy in the chain's other shop as well.
    const secondCredit = prng.chance(0.3) ? Math.round(prng.range(0, 60000)) / 10 : null;
    customers.push({
      codigo,
      razao: `${prng.pick(FIRST)} ${prng.pick(LAST)} ${codigo}`,
      fone1,
      fone2,
      lines,
      chatIds,
      credit,
      secondCredit,
    });
  }

  const staff = [...DEMO_STAFF];
  const shops = [];
  for (let i = 0; i < 5; i++) {
    const area = i < 3 ? SHOP_AREA : prng.pick(AREAS);
    const number = i % 2 === 0 ? newLocal(area, 'landline') : newLocal(area, 'mobile');
    const forms = (i % 2 === 0 ? landlineForms(area, number.local, prng.int(1, 99)) : mobileForms(area, number.local))
      .filter(isSoleNumber);
    const shop = { codigo: FIRST_SHOP_CODE + i, nome: `LOJA FILIAL ${i + 1}`, fone: prng.pick(forms), line: number.line, ativo: i === 4 ? 'N' : 'S' };
    shops.push(shop);
    if (shop.ativo === 'S') staff.push(shop);
  }

  const sql = [];
  // Room for two numbers in one field; the program stores a newcomer's line in the longest form
  // that fits.
  sql.push('ALTER TABLE cliente MODIFY fone1 varchar(40) DEFAULT NULL, MODIFY fone2 varchar(40) DEFAULT NULL;');
  sql.push('ALTER TABLE empresa MODIFY fone varchar(40) DEFAULT NULL;');
  for (let start = 0; start < customers.length; start += 500) {
    const rows = customers.slice(start, start + 500).map((c) =>
      `(${c.codigo}, ${sqlText(c.razao)}, ${sqlText(c.razao.split(' ')[0])}, ${sqlText(c.fone1)}, ` +
      `${sqlText(c.fone2)}, 'S', 'CLIENTE', 1, CURDATE(), 1, 1, 1)`);
    sql.push('INSERT INTO cliente (codigo, razao, fantasia, fone1, fone2, ativo, opcao, cidade, data, ' +
      `tipo, usuario, origem_clie) VALUES\n${rows.join(',\n')};`);
  }
  const creditRows = [
    ...customers.filter((c) => c.credit !== null).map((c) => `(${c.codigo}, 1, ${c.credit})`),
    ...customers
      .filter((c) => c.secondCredit !== null)
      .map((c) => `(${c.codigo}, ${SECOND_COMPANY}, ${c.secondCredit})`),
  ];
  for (let start = 0; start < creditRows.length; start += 500) {
    sql.push(`INSERT INTO creditos (cliente, empresa, credito) VALUES ${creditRows.slice(start, start + 500).join(', ')};`);
  }
  sql.push('INSERT INTO parametros (empresa, fantasia, fone, credito_coeficiente, credito_minimo) ' +
    `VALUES (${SECOND_COMPANY}, 'Bom Preço Filial', '(11) 3333-5555', 0.1, 50);`);
  sql.push('INSERT INTO empresa (codigo, nome, fone, ativo) VALUES ' +
    shops.map((s) => `(${s.codigo}, ${sqlText(s.nome)}, ${sqlText(s.fone)}, '${s.ativo}')`).join(', ') + ';');
  sql.push('DELIMITER //');
  sql.push(`CREATE TRIGGER chaos_recusa_cadastro BEFORE INSERT ON cliente FOR EACH ROW
BEGIN
  IF NEW.razao LIKE '%${REFUSED_NAME_PART}%' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Cadastro recusado pelo ERP';
  END IF;
END//`);
  sql.push('DELIMITER ;');
  return { sql: `${sql.join('\n')}\n`, customers, staff, demoCustomers: DEMO_CUSTOMERS };
}

module.exports = { generateErp, typedForms, SHOP_AREA, REFUSED_NAME_PART, DEMO_LINES };
