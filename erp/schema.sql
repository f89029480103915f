-- The part of the shop's ERP database that Pontuaro reads and writes, as an old shop ERP keeps
-- it: Latin-1 tables, phone numbers as text, no index on the phone columns. Pontuaro adds its
-- own tables and columns at start-up; they are not created here.
-- Every statement ends with ";" at the end of a line (the test fixture splits on that).

CREATE TABLE parametros (
  codigo int(11) NOT NULL AUTO_INCREMENT,
  empresa int(11) NOT NULL,
  fantasia varchar(50) DEFAULT NULL,
  fone varchar(18) DEFAULT NULL,
  cnpj varchar(20) DEFAULT NULL,
  credito_coeficiente double DEFAULT NULL,
  credito_minimo double DEFAULT NULL,
  tabelapadrao int(11) DEFAULT NULL,
  endereco varchar(60) DEFAULT NULL,
  numero varchar(10) DEFAULT NULL,
  bairro varchar(40) DEFAULT NULL,
  cidade int(11) DEFAULT NULL,
  uf char(2) DEFAULT NULL,
  cep varchar(9) DEFAULT NULL,
  email varchar(80) DEFAULT NULL,
  site varchar(80) DEFAULT NULL,
  insc_estadual varchar(20) DEFAULT NULL,
  databaseatendimento date DEFAULT NULL,
  tipoatendimento int(11) DEFAULT NULL,
  google_chave varchar(100) DEFAULT NULL,
  dataatual date DEFAULT NULL,
  tipomovpadrao int(11) DEFAULT NULL,
  historico_venda int(11) DEFAULT NULL,
  condicao int(11) DEFAULT NULL,
  PRIMARY KEY (codigo),
  KEY idx_parametros_empresa (empresa)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE parametros_producao (
  codigo int(11) NOT NULL AUTO_INCREMENT,
  empresa int(11) NOT NULL,
  impressora_cozinha varchar(60) DEFAULT NULL,
  tempo_preparo int(11) DEFAULT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE cidade (
  codigo int(11) NOT NULL AUTO_INCREMENT,
  nome varchar(40) DEFAULT NULL,
  uf char(2) DEFAULT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE cliente (
  codigo int(11) NOT NULL AUTO_INCREMENT,
  razao varchar(60) DEFAULT NULL,
  fantasia varchar(60) DEFAULT NULL,
  fone1 varchar(15) DEFAULT NULL,
  fone2 varchar(15) DEFAULT NULL,
  ativo char(1) DEFAULT 'S',
  opcao varchar(10) DEFAULT NULL,
  cidade int(11) DEFAULT NULL,
  latitude varchar(20) DEFAULT NULL,
  longitude varchar(20) DEFAULT NULL,
  data date DEFAULT NULL,
  tipo int(11) DEFAULT NULL,
  usuario int(11) DEFAULT NULL,
  origem_clie int(11) DEFAULT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE empresa (
  codigo int(11) NOT NULL AUTO_INCREMENT,
  nome varchar(60) DEFAULT NULL,
  fone varchar(18) DEFAULT NULL,
  ativo char(1) DEFAULT 'S',
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE creditos (
  codigo int(11) NOT NULL AUTO_INCREMENT,
  cliente int(11) NOT NULL,
  empresa int(11) NOT NULL,
  credito double DEFAULT NULL,
  PRIMARY KEY (codigo),
  KEY idx_creditos_cliente (cliente)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE pedido (
  codigo int(11) NOT NULL AUTO_INCREMENT,
  cliente int(11) DEFAULT NULL,
  data date DEFAULT NULL,
  status char(1) DEFAULT 'Z',
  total double DEFAULT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE items_atendimento (
  codigo int(11) NOT NULL AUTO_INCREMENT,
  pedido int(11) DEFAULT NULL,
  produto int(11) DEFAULT NULL,
  quantidade double DEFAULT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
