-- Demo shop "Mercado Bom Preço" (company 1). The demo and the tests use the same rows; tests
-- refer to them by code and phone, so change them only together with the tests.

INSERT INTO cidade (codigo, nome, uf) VALUES (1, 'São Paulo', 'SP'), (2, 'Campinas', 'SP');

INSERT INTO parametros (empresa, fantasia, fone, cnpj, credito_coeficiente, credito_minimo,
  tabelapadrao, endereco, numero, bairro, cidade, uf, cep, email, site)
VALUES (1, 'Mercado Bom Preço', '(11) 3333-4444', '12.345.678/0001-90', 0.05, 50,
  1, 'Rua das Flores', '100', 'Centro', 1, 'SP', '01001-000', 'contato@bompreco.example',
  'bompreco.example');

INSERT INTO parametros_producao (empresa, impressora_cozinha, tempo_preparo)
VALUES (1, 'COZINHA', 30);

-- Shops (companies); a company's phone identifies the shop's staff.
INSERT INTO empresa (codigo, nome, fone, ativo) VALUES
  (1, 'Mercado Bom Preço', '3333-4444', 'S'),
  (2, 'Filial Centro', '3333-5555', 'S'),
  (3, 'Filial Fechada', '3333-6666', 'N'),
  (4, 'Depósito', '3333-7777', 'S');

-- Customers. Local numbers are stored with a hyphen before the last four digits; some 8-digit
-- numbers were stored with the mobile "9" in front, some without, in fone1 or in fone2.
INSERT INTO cliente (codigo, razao, fantasia, fone1, fone2, ativo, opcao, cidade, data, tipo,
  usuario, origem_clie) VALUES
  (1, 'MARIA DA SILVA', 'MARIA', '98765-4321', NULL, 'S', 'CLIENTE', 1, '2023-01-10', 1, 1, 1),
  (2, 'JOÃO PEREIRA', 'JOÃO', NULL, '8765-1111', 'S', 'CLIENTE', 1, '2023-02-11', 1, 1, 1),
  (3, 'ANA SOUZA', 'ANA', '99999-1234', '99999-1234', 'S', 'CLIENTE', 2, '2023-03-12', 1, 1, 1),
  (4, 'CARLOS INATIVO', 'CARLOS', '3333-5555', NULL, 'N', 'CLIENTE', 1, '2023-04-13', 1, 1, 1),
  (5, 'PEDRO FORNECEDOR', 'PEDRO', '97777-0000', NULL, 'S', 'FORNECEDOR', 1, '2023-05-14', 1, 1, 1),
  (6, 'BEATRIZ LOJA', 'BIA', '3333-7777', NULL, 'S', 'CLIENTE', 1, '2023-06-15', 1, 1, 1),
  (7, 'LUCAS ZERADO', 'LUCAS', '96666-2222', NULL, 'S', 'CLIENTE', 1, '2023-07-16', 1, 1, 1),
  (8, 'JÚLIA MENDES', 'JÚLIA', NULL, '94444-3333', 'S', 'CLIENTE', 2, '2023-08-17', 1, 1, 1);

-- Credits: Maria 1200 (60 points at 0.05), Ana 1199.8 (59.99 points), Lucas 0, Júlia in two
-- companies (only the first row counts). João has no credit row.
INSERT INTO creditos (cliente, empresa, credito) VALUES
  (1, 1, 1200),
  (3, 1, 1199.8),
  (7, 1, 0),
  (8, 1, 300),
  (8, 2, 900);

-- Orders: one still pending ("Z"), one cancelled, one delivered ("E").
INSERT INTO pedido (codigo, cliente, data, status, total) VALUES
  (1, 1, '2024-05-03', 'Z', 42.5),
  (2, 1, '2024-05-02', 'C', 10),
  (3, 3, '2024-05-01', 'E', 99.9);
