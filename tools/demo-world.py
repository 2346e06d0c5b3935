#!/usr/bin/env python3
"""Writes the demo world of the test application server: a small insurance
office (two branches, reference books, a few hundred clients, thousands of
contracts with their risks, covers, agents and payments, insurance events
with payouts) that `tools/vorn-dev run` serves to a newcomer.

    demo-world.py OUTPUT_FOLDER

The rows are drawn from a fixed seed, so every build writes the same world.
The folder has the layout the test server reads (description/, directories/,
tables/, logon/, ...); the tests keep their own fixtures and never read it.
"""

import os
import random
import struct
import sys
import zlib

CLIENTS = 400
CONTRACTS = 3000
CLAIMS = 600

# Users of the demo: an administrator with every right and an operator of
# the head office who creates and edits the clients and contracts of her
# branch and deletes nothing.
ADMIN = ("admin", "admin-1", 1, 1)  # name, password, user id, branch
OPERATOR = ("operator", "operator-1", 2, 1)

# Table ids.
T_TABLES, T_CLIENTS, T_REGIONS, T_RISK_KINDS, T_CURRENCIES = 1, 10, 20, 21, 22
T_PAYMENT_KINDS, T_CLAIM_STATUSES, T_CONTRACTS, T_CONTRACTS_HISTORY = 23, 24, 30, 31
T_CONTRACT_RISKS, T_RISK_COVERS, T_CONTRACT_PAYMENTS, T_AGENTS = 40, 42, 44, 50
T_CONTRACT_AGENTS, T_BRANCHES, T_SYSTEM_TRIGGERS, T_MENU = 60, 70, 80, 90
T_FORMS_TABLES, T_PICTURES, T_DELIMITER = 91, 92, 93
T_USERS_ROLES, T_ROLES, T_ROLES_ACTIONS, T_ROLES_MENU = 100, 101, 102, 103
T_ROLES_FIELDS, T_ROLES_CONDITIONS = 104, 105
T_CLAIMS, T_CLAIM_PAYOUTS, T_VEHICLES, T_REAL_ESTATE, T_USERS = 120, 122, 130, 131, 136
T_MENU_TYPES = 94
T_DIRECTORIES_TYPES = 95
T_OBJECT_KINDS = 25


def cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, float):
        text = ("%.2f" % value).rstrip("0").rstrip(".")
        # A small rate (a tariff of 0,001 %) is kept as it is, never
        # rounded away to 0.
        if value and float(text) == 0:
            text = ("%.8f" % value).rstrip("0").rstrip(".")
        return text
    text = str(value)
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def round_sign_png(colour, size=16):
    """A round sign of the colour on a clear ground, as a PNG file's bytes."""
    rows = b""
    centre, radius = (size - 1) / 2, size / 2 - 1
    for y in range(size):
        rows += b"\0"
        for x in range(size):
            inside = (x - centre) ** 2 + (y - centre) ** 2 <= radius ** 2
            rows += bytes(colour) + (b"\xff" if inside else b"\0")

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


class World:
    def __init__(self, root):
        self.root = root

    def write(self, path, comment, columns, rows):
        """columns: "NAME:type" or "NAME:type:Caption" texts."""
        target = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8", newline="\n") as out:
            for line in comment.strip().splitlines():
                out.write("# " + line.strip() + "\n")
            out.write("\t".join(columns) + "\n")
            for row in rows:
                assert len(row) == len(columns), (path, row)
                out.write("\t".join(cell(value) for value in row) + "\n")

    def binary(self, path, data):
        target = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(data)

    def text(self, path, text):
        target = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)


# ---- the description -------------------------------------------------------

# Table_ID, name, caption, key, tree, insert, update, delete, link class, history
TABLES = [
    (T_CLIENTS, "CLIENTS", "Клиенты", "CLIENT_ID", 0, 1, 1, 1, 2, 0),
    (T_CONTRACTS, "CONTRACTS", "Договоры", "CONTRACT_ID", 0, 1, 1, 1, 3, 1),
    (T_CONTRACTS_HISTORY, "CONTRACTS_HISTORY", "История договоров", "H__ID", 0, 0, 0, 0, 2, 0),
    (T_CONTRACT_RISKS, "CONTRACT_RISKS", "Риски договора", "CONTRACT_RISK_ID", 0, 1, 1, 1, 0, 0),
    (T_RISK_COVERS, "RISK_COVERS", "Покрытия", "RISK_COVER_ID", 0, 1, 1, 1, 0, 0),
    (T_CONTRACT_PAYMENTS, "CONTRACT_PAYMENTS", "Платежи", "CONTRACT_PAYMENT_ID", 0, 1, 1, 1, 0, 0),
    (T_CONTRACT_AGENTS, "CONTRACT_AGENTS", "Агенты договора", "CONTRACT_AGENT_ID", 0, 1, 0, 1, 0, 0),
    (T_AGENTS, "AGENTS", "Агенты", "AGENT_ID", 1, 1, 1, 1, 3, 0),
    (T_CLAIMS, "CLAIMS", "Страховые случаи", "CLAIM_ID", 0, 1, 1, 1, 2, 0),
    (T_CLAIM_PAYOUTS, "CLAIM_PAYOUTS", "Выплаты", "CLAIM_PAYOUT_ID", 0, 1, 1, 1, 0, 0),
    (T_VEHICLES, "VEHICLES", "Транспортные средства", "VEHICLE_ID", 0, 1, 1, 1, 2, 0),
    (T_REAL_ESTATE, "REAL_ESTATE", "Недвижимость", "REAL_ESTATE_ID", 0, 1, 1, 1, 2, 0),
    (T_REGIONS, "REGIONS", "Регионы", "REGION_ID", 0, 1, 1, 1, 1, 0),
    (T_OBJECT_KINDS, "OBJECT_KINDS", "Виды объектов страхования", "OBJECT_KIND_ID", 0, 0, 0, 0, 1, 0),
    (T_BRANCHES, "BRANCHES", "Филиалы", "BRANCH_ID", 0, 1, 1, 1, 1, 0),
    (T_RISK_KINDS, "RISK_KINDS", "Виды рисков", "RISK_KIND_ID", 0, 1, 1, 1, 1, 0),
    (T_CURRENCIES, "CURRENCIES", "Валюты", "CURRENCY_ID", 0, 1, 1, 1, 1, 0),
    (T_PAYMENT_KINDS, "PAYMENT_KINDS", "Виды платежей", "PAYMENT_KIND_ID", 0, 1, 1, 1, 1, 0),
    (T_CLAIM_STATUSES, "CLAIM_STATUSES", "Статусы страховых случаев", "CLAIM_STATUS_ID", 0, 1, 1, 1, 1, 0),
    (T_SYSTEM_TRIGGERS, "SYSTEM_TRIGGERS", "Системные триггеры", "SYSTEM_TRIGGER_ID", 0, 1, 1, 1, 1, 0),
    (T_TABLES, "TABLES", "Таблицы", "TABLE_ID", 0, 1, 1, 1, 1, 0),
    (T_MENU, "MAIN_MENU_ITEMS", "Пункты меню", "MAIN_MENU_ITEM_ID", 0, 1, 1, 1, 1, 0),
    (T_FORMS_TABLES, "FORMS_TABLES", "Формы таблиц", "FORM_TABLE_ID", 0, 1, 1, 1, 1, 0),
    (T_PICTURES, "SYSTEM_PICTURES", "Системные картинки", "SYSTEM_PICTURE_ID", 0, 1, 1, 1, 1, 0),
    (T_MENU_TYPES, "MENU_ITEMS_TYPES", "Виды пунктов меню", "MENU_ITEM_TYPE_ID", 0, 0, 0, 0, 1, 0),
    (T_DIRECTORIES_TYPES, "DIRECTORIES_TYPES", "Виды справочников", "DIRECTORY_TYPE_ID", 0, 0, 0, 0, 1, 0),
    (T_DELIMITER, "SYSTEM_DELIMITER", "Системные разделители", "SYSTEM_DELIMITER_ID", 0, 1, 1, 1, 1, 0),
    (T_USERS_ROLES, "USERS_ROLES", "Роли пользователей", "USER_ROLE_ID", 0, 1, 1, 1, 2, 0),
    (T_ROLES, "ROLES", "Роли", "ROLE_ID", 0, 1, 1, 1, 2, 0),
    (T_ROLES_ACTIONS, "ROLES_ACTIONS", "Действия ролей", "ROLE_ACTION_ID", 0, 1, 1, 1, 0, 0),
    (T_ROLES_MENU, "ROLES_MENU_ACCESS", "Доступ ролей к меню", "ROLE_MENU_ACCESS_ID", 0, 1, 1, 1, 0, 0),
    (T_ROLES_FIELDS, "ROLES_ACTIONS_FIELDS", "Поля действий ролей", "ROLE_ACTION_FIELD_ID", 0, 1, 1, 1, 0, 0),
    (T_ROLES_CONDITIONS, "ACCEPT_ACTION_CONDITIONS", "Условия действий ролей", "ACCEPT_ACTION_CONDITION_ID",
     0, 1, 1, 1, 0, 0),
    (T_USERS, "USERS", "Пользователи", "USER_ID", 0, 1, 1, 1, 2, 0),
]

# Data types: 1 text, 2 long text, 3 date, 4 date and time, 5 whole number,
# 6 number or link, 7 yes/no, 8 file.
# (field id, table, name, caption, type, size, visible, editable, key, simple search, group, format,
#  link class, table-id field, description)
FIELDS = []
TABLE_ORDER = {}


def field(fid, table, name, caption, kind, size=None, visible=1, edit=1, key=0, search=0, group=None,
          fmt=None, link_class=0, table_field=None, note=None, nullable=2):
    FIELDS.append((fid, table, name, caption, kind, size, visible, edit, key, search, group, fmt, link_class,
                   table_field, note, nullable))


# Sums of money in groups of thousands (the locale's separator) with two decimals. The
# program's lists tell money by a column's name (AMOUNT, PREMIUM, RATE and the like) and sum
# it; so sums are named ..._AMOUNT, and a risk's rate, which no one adds up, is its TARIFF.
MONEY = "#,##0.00"

field(101, T_CLIENTS, "CLIENT_ID", "Клиент", 6, visible=0, edit=0, key=1)
field(102, T_CLIENTS, "NAME", "ФИО / наименование", 1, 200, search=1, nullable=1,
      note="Фамилия, имя и отчество человека или название организации")
field(103, T_CLIENTS, "IS_COMPANY", "Организация", 7)
field(104, T_CLIENTS, "BIRTH_DATE", "Дата рождения / регистрации", 3)
field(105, T_CLIENTS, "TAX_NUMBER", "ИИН / БИН", 1, 12, search=1)
field(106, T_CLIENTS, "REGION_ID", "Регион", 6, note="Регион проживания или регистрации")
field(107, T_CLIENTS, "BRANCH_ID", "Филиал", 6, note="Филиал, который обслуживает клиента")
field(108, T_CLIENTS, "ADDRESS", "Адрес", 1, 200)
field(109, T_CLIENTS, "PHONE", "Телефон", 1, 40)
field(110, T_CLIENTS, "REGION_NOTE", "Отметка о регионе", 1, 200, edit=0)

field(301, T_CONTRACTS, "CONTRACT_ID", "Договор", 6, visible=0, edit=0, key=1)
field(302, T_CONTRACTS, "NUMBER", "Номер полиса", 1, 20, search=1, nullable=1)
field(303, T_CONTRACTS, "CLIENT_ID", "Страхователь", 6, link_class=2, nullable=1)
field(304, T_CONTRACTS, "CLIENT_NAME", "Страхователь (ФИО / наименование)", 1, 200, edit=0, search=1)
# A new contract is signed today unless told otherwise (its default, below).
field(305, T_CONTRACTS, "SIGNED_AT", "Дата заключения", 3, search=1)
field(306, T_CONTRACTS, "STARTS_AT", "Начало действия", 3)
field(307, T_CONTRACTS, "ENDS_AT", "Окончание действия", 3)
field(308, T_CONTRACTS, "BRANCH_ID", "Филиал", 6, search=1)
field(309, T_CONTRACTS, "REGION_ID", "Регион", 6)
field(310, T_CONTRACTS, "PREVIOUS_CONTRACT_ID", "Предыдущий договор", 6, link_class=2,
      note="Договор, который продлевает этот")
field(311, T_CONTRACTS, "PREMIUM", "Премия", 6, 15, fmt=MONEY)
field(312, T_CONTRACTS, "CURRENCY_ID", "Валюта", 6)
field(317, T_CONTRACTS, "PREMIUM_CHECK", "Проверка премии", 1, 200, edit=0)
# The insured object is a dynamic link: the kind names the table (its key is
# the table's id), the object the record of that table, shown in the form.
field(313, T_CONTRACTS, "OBJECT_TABLE_ID", "Вид объекта", 6)
field(314, T_CONTRACTS, "OBJECT_ID", "Объект страхования", 6, table_field=313)
field(315, T_CONTRACTS, "POLICY_SCAN", "Скан полиса", 8)
field(316, T_CONTRACTS, "NOTES", "Примечания", 2)

field(3101, T_CONTRACTS_HISTORY, "H__ID", "Версия", 6, visible=0, edit=0, key=1)
field(3102, T_CONTRACTS_HISTORY, "H__DATE", "Дата версии", 4)
field(3103, T_CONTRACTS_HISTORY, "CONTRACT_ID", "Договор", 6, visible=0)
field(3104, T_CONTRACTS_HISTORY, "NUMBER", "Номер полиса", 1, 20)
field(3105, T_CONTRACTS_HISTORY, "PREMIUM", "Премия", 6, fmt=MONEY)

field(401, T_CONTRACT_RISKS, "CONTRACT_RISK_ID", "Риск", 6, visible=0, edit=0, key=1)
field(402, T_CONTRACT_RISKS, "CONTRACT_ID", "Договор", 6, visible=0)
field(403, T_CONTRACT_RISKS, "RISK_KIND_ID", "Вид риска", 6)
field(404, T_CONTRACT_RISKS, "INSURED_AMOUNT", "Страховая сумма", 6, fmt=MONEY)
field(405, T_CONTRACT_RISKS, "TARIFF", "Тариф, %", 6)

field(421, T_RISK_COVERS, "RISK_COVER_ID", "Покрытие", 6, visible=0, edit=0, key=1)
field(422, T_RISK_COVERS, "CONTRACT_ID", "Договор", 6, visible=0)
field(423, T_RISK_COVERS, "CONTRACT_RISK_ID", "Риск", 6, visible=0)
field(424, T_RISK_COVERS, "COVER_NAME", "Покрытие", 1, 100)
field(425, T_RISK_COVERS, "COVER_AMOUNT", "Лимит", 6, fmt=MONEY)

field(441, T_CONTRACT_PAYMENTS, "CONTRACT_PAYMENT_ID", "Платёж", 6, visible=0, edit=0, key=1)
field(442, T_CONTRACT_PAYMENTS, "CONTRACT_ID", "Договор", 6, visible=0)
field(443, T_CONTRACT_PAYMENTS, "PAYMENT_KIND_ID", "Вид платежа", 6)
field(444, T_CONTRACT_PAYMENTS, "PAID_AT", "Дата платежа", 3)
field(445, T_CONTRACT_PAYMENTS, "AMOUNT", "Сумма", 6, fmt=MONEY)

field(501, T_AGENTS, "AGENT_ID", "Агент", 6, visible=0, edit=0, key=1)
field(502, T_AGENTS, "PARENT_AGENT_ID", "Агентство", 6)
field(503, T_AGENTS, "AGENT_NAME", "Агент", 1, 100, search=1)
field(504, T_AGENTS, "PHONE", "Телефон", 1, 40)

field(601, T_CONTRACT_AGENTS, "CONTRACT_AGENT_ID", "Агент договора", 6, visible=0, edit=0, key=1)
field(602, T_CONTRACT_AGENTS, "CONTRACT_ID", "Договор", 6, visible=0)
field(603, T_CONTRACT_AGENTS, "AGENT_ID", "Агент", 6, nullable=1)

# Uniqueness levels other than a field's kind gives: an agent alone names the contracts she
# brought, so the contracts' search through their agents needs no other condition; so does
# a client chosen for the contracts' "Страхователь".
WEIGHTS = {603: 20, 303: 20}

field(12001, T_CLAIMS, "CLAIM_ID", "Страховой случай", 6, visible=0, edit=0, key=1)
field(12002, T_CLAIMS, "CLAIM_NUMBER", "Номер", 1, 20, search=1, nullable=1)
field(12003, T_CLAIMS, "CONTRACT_ID", "Договор", 6, link_class=2)
field(12004, T_CLAIMS, "EVENT_DATE", "Дата события", 3)
field(12005, T_CLAIMS, "REPORTED_AT", "Дата заявления", 3)
field(12006, T_CLAIMS, "CLAIM_STATUS_ID", "Статус", 6)
field(12007, T_CLAIMS, "CLAIM_AMOUNT", "Заявленная сумма", 6, fmt=MONEY)
field(12008, T_CLAIMS, "DESCRIPTION", "Обстоятельства", 2)

field(12201, T_CLAIM_PAYOUTS, "CLAIM_PAYOUT_ID", "Выплата", 6, visible=0, edit=0, key=1)
field(12202, T_CLAIM_PAYOUTS, "CLAIM_ID", "Страховой случай", 6, visible=0)
field(12203, T_CLAIM_PAYOUTS, "PAID_AT", "Дата выплаты", 3)
field(12204, T_CLAIM_PAYOUTS, "AMOUNT", "Сумма выплаты", 6, fmt=MONEY)
field(12205, T_CLAIM_PAYOUTS, "RECIPIENT", "Получатель", 1, 200)

field(13001, T_VEHICLES, "VEHICLE_ID", "Транспортное средство", 6, visible=0, edit=0, key=1)
field(13002, T_VEHICLES, "MAKE", "Марка", 1, 60, search=1)
field(13003, T_VEHICLES, "MODEL", "Модель", 1, 60)
field(13004, T_VEHICLES, "PLATE", "Госномер", 1, 20, search=1)
field(13005, T_VEHICLES, "MADE_YEAR", "Год выпуска", 5)

field(13101, T_REAL_ESTATE, "REAL_ESTATE_ID", "Объект недвижимости", 6, visible=0, edit=0, key=1)
field(13102, T_REAL_ESTATE, "ADDRESS", "Адрес", 1, 200, search=1)
field(13103, T_REAL_ESTATE, "AREA", "Площадь, кв. м", 6)

field(251, T_OBJECT_KINDS, "OBJECT_KIND_ID", "Вид объекта", 6, visible=0, edit=0, key=1)
field(252, T_OBJECT_KINDS, "OBJECT_KIND_NAME", "Название", 1, 100)

for fid, table, stem, caption in [(201, T_REGIONS, "REGION", "Регион"), (211, T_RISK_KINDS, "RISK_KIND", "Вид риска"),
                                  (221, T_CURRENCIES, "CURRENCY", "Валюта"),
                                  (231, T_PAYMENT_KINDS, "PAYMENT_KIND", "Вид платежа"),
                                  (241, T_CLAIM_STATUSES, "CLAIM_STATUS", "Статус"),
                                  (701, T_BRANCHES, "BRANCH", "Филиал")]:
    field(fid, table, stem + "_ID", caption, 6, visible=0, edit=0, key=1)
    field(fid + 1, table, stem + "_NAME", "Название", 1, 100, search=1)

field(801, T_SYSTEM_TRIGGERS, "SYSTEM_TRIGGER_ID", "Триггер", 6, visible=0, edit=0, key=1)
field(802, T_SYSTEM_TRIGGERS, "TABLE_ID", "Таблица", 6)
field(803, T_SYSTEM_TRIGGERS, "SYSTEM_TRIGGER", "Название", 1, 255)
field(804, T_SYSTEM_TRIGGERS, "SYSTEM_TRIGGER_TYPE_ID", "Тип", 6)
field(11, T_TABLES, "TABLE_ID", "Таблица", 6, visible=0, edit=0, key=1)
field(12, T_TABLES, "TABLE_NAME", "Имя таблицы", 1, 30)
field(13, T_TABLES, "XML", "Макет формы", 2, note="Макет карточки записи в XML")
field(901, T_MENU, "MAIN_MENU_ITEM_ID", "Пункт меню", 6, visible=0, key=1)
field(902, T_MENU, "PARENT_MAIN_MENU_ITEM_ID", "Родитель", 6)
field(903, T_MENU, "MAIN_MENU_ITEM_VALUE", "Значение пункта", 1, 100)
field(904, T_MENU, "MENU_ITEM_TYPE_ID", "Тип пункта", 5)
field(905, T_MENU, "ITEM_ORDER_NUMBER", "Порядок", 5)
field(906, T_MENU, "LVL", "Уровень", 5)
field(907, T_MENU, "MAIN_MENU_ITEM_CAPTION", "Заголовок", 1, 100)
field(908, T_MENU, "MAIN_MENU_ITEM_CONTEXT", "Контекст", 1, 100)
field(911, T_FORMS_TABLES, "FORM_TABLE_ID", "Форма", 6, visible=0, key=1)
field(912, T_FORMS_TABLES, "TABLE_ID", "Таблица", 6)
field(913, T_FORMS_TABLES, "CLASS", "Класс", 1, 50)
field(921, T_PICTURES, "SYSTEM_PICTURE_ID", "Картинка", 6, visible=0, key=1)
field(922, T_PICTURES, "File_Name", "Файл", 1, 100)
field(941, T_MENU_TYPES, "MENU_ITEM_TYPE_ID", "Вид пункта", 6, visible=0, key=1)
field(942, T_MENU_TYPES, "MENU_ITEM_TYPE", "Вид пункта меню", 1, 50)
field(951, T_DIRECTORIES_TYPES, "DIRECTORY_TYPE_ID", "Вид справочника", 6, visible=0, key=1)
field(952, T_DIRECTORIES_TYPES, "DIRECTORY_TYPE", "Вид справочника", 1, 100)
field(931, T_DELIMITER, "SYSTEM_DELIMITER_ID", "Разделитель", 6, key=1)
field(10001, T_USERS_ROLES, "USER_ROLE_ID", "Роль пользователя", 6, visible=0, edit=0, key=1)
field(10002, T_USERS_ROLES, "USER_ID", "Пользователь", 6)
field(10003, T_USERS_ROLES, "ROLE_ID", "Роль", 6)
field(10101, T_ROLES, "ROLE_ID", "Роль", 6, visible=0, edit=0, key=1)
field(10102, T_ROLES, "ROLE", "Название роли", 1, 100, search=1)
field(10201, T_ROLES_ACTIONS, "ROLE_ACTION_ID", "Действие", 6, visible=0, edit=0, key=1)
field(10202, T_ROLES_ACTIONS, "ROLE_ID", "Роль", 6)
field(10203, T_ROLES_ACTIONS, "TABLE_ID", "Таблица", 6)
field(10204, T_ROLES_ACTIONS, "ACTION_TYPE_ID", "Вид действия", 6)
field(10301, T_ROLES_MENU, "ROLE_MENU_ACCESS_ID", "Доступ", 6, visible=0, edit=0, key=1)
field(10302, T_ROLES_MENU, "ROLE_ID", "Роль", 6)
field(10303, T_ROLES_MENU, "MAIN_MENU_ITEM_ID", "Пункт меню", 6)
field(10401, T_ROLES_FIELDS, "ROLE_ACTION_FIELD_ID", "Поле действия", 6, visible=0, edit=0, key=1)
field(10402, T_ROLES_FIELDS, "ROLE_ACTION_ID", "Действие", 6)
field(10403, T_ROLES_FIELDS, "TABLE_FIELD_ID", "Поле", 6)
field(10501, T_ROLES_CONDITIONS, "ACCEPT_ACTION_CONDITION_ID", "Условие", 6, visible=0, edit=0, key=1)
field(10502, T_ROLES_CONDITIONS, "ROLE_ACTION_ID", "Действие", 6)
field(10503, T_ROLES_CONDITIONS, "TABLE_FIELD_ID", "Поле", 6)
field(10504, T_ROLES_CONDITIONS, "ACTION_CONDITION_TYPE_ID", "Вид условия", 6)
field(10505, T_ROLES_CONDITIONS, "VALUE", "Значение", 1, 200)
field(13601, T_USERS, "USER_ID", "Пользователь", 6, visible=0, edit=0, key=1)
field(13602, T_USERS, "USER_NAME", "ФИО пользователя", 1, 200, search=1)
field(13603, T_USERS, "DISTINGUISHED_NAME", "Имя входа", 1, 100, search=1)

# References. Types 1 and 4 are sub-tables (4 through a bundle table), 2 and 3
# link fields. A table's sub-tables are shown in Reference_Order_Number order.
# (id, type, master table, foreign table, master field, foreign field, bundle, bt master, bt foreign,
#  view in, show in parent, order, group)
REFERENCES = [
    (1001, 2, T_CLIENTS, T_REGIONS, 106, 201, None, None, None, None, 0, None, None),
    (1002, 2, T_CLIENTS, T_BRANCHES, 107, 701, None, None, None, None, 0, None, None),
    (1010, 1, T_CONTRACTS, T_CONTRACT_RISKS, 301, 402, None, None, None, None, 1, 1, None),
    (1011, 1, T_CONTRACTS, T_RISK_COVERS, 301, 422, None, None, None, None, 1, 2, None),
    (1012, 1, T_CONTRACT_RISKS, T_RISK_COVERS, 401, 423, None, None, None, None, 1, 1, None),
    # A contract's agents are its rows of CONTRACT_AGENTS, each choosing one of the office's
    # agents: its "+" adds such a row (and asks for the right to create one), not a new agent.
    (1013, 1, T_CONTRACTS, T_CONTRACT_AGENTS, 301, 602, None, None, None, None, 1, 3, None),
    (1014, 1, T_CONTRACTS, T_CONTRACT_PAYMENTS, 301, 442, None, None, None, None, 1, 4, None),
    (1020, 2, T_CONTRACTS, T_CLIENTS, 303, 101, None, None, None, None, 0, None, None),
    (1021, 2, T_CONTRACTS, T_BRANCHES, 308, 701, None, None, None, None, 0, None, None),
    (1022, 2, T_CONTRACTS, T_REGIONS, 309, 201, None, None, None, None, 0, None, None),
    (1023, 2, T_CONTRACTS, T_CONTRACTS, 310, 301, None, None, None, None, 0, None, None),
    (1024, 2, T_CONTRACTS, T_CURRENCIES, 312, 221, None, None, None, None, 0, None, None),
    (1030, 2, T_CONTRACT_RISKS, T_RISK_KINDS, 403, 211, None, None, None, None, 0, None, None),
    (1031, 2, T_CONTRACT_PAYMENTS, T_PAYMENT_KINDS, 443, 231, None, None, None, None, 0, None, None),
    (1040, 2, T_CLAIMS, T_CONTRACTS, 12003, 301, None, None, None, None, 0, None, None),
    (1041, 2, T_CLAIMS, T_CLAIM_STATUSES, 12006, 241, None, None, None, None, 0, None, None),
    (1042, 1, T_CLAIMS, T_CLAIM_PAYOUTS, 12001, 12202, None, None, None, None, 1, 1, None),
    (1050, 2, T_AGENTS, T_AGENTS, 502, 501, None, None, None, None, 0, None, None),
    (1051, 2, T_CONTRACT_AGENTS, T_AGENTS, 603, 501, None, None, None, None, 0, None, None),
    (1025, 2, T_CONTRACTS, T_OBJECT_KINDS, 313, 251, None, None, None, None, 0, None, None),
]


def write_description(world, tables_rows):
    # The tables in the order they are described, for the fields' runs below.
    TABLE_ORDER.update((t[0], n) for n, t in enumerate(TABLES))
    # Captioned as the server's description captions them, the keys nobody
    # reads hidden: the administration's "Таблицы" lists these columns.
    tables_columns = ["Table_ID:float:Код", "Table_Name:string(30):Имя таблицы",
                      "Table_Caption:string(100):Название", "Primary_Key_Field:string(30):Ключевое поле",
                      "-Sequence_ID:float:Последовательность", "Tree_Bool:integer:Дерево",
                      "Virtual_Bool:integer:Виртуальная", "User_Can_Insert_Bool:integer:Добавление",
                      "User_Can_Update_Bool:integer:Изменение", "User_Can_Delete_Bool:integer:Удаление",
                      "User_Can_Union_Bool:integer:Объединение",
                      "New_After_Save_Bool:integer:Новая запись после сохранения",
                      "-Link_Object_Class_ID:float:Вид ссылки",
                      "EXT_SEARCH_ENABLED_BOOL:integer:Расширенный поиск",
                      "NOCLOSE_AFTER_SAVE_BOOL:integer:Не закрывать после сохранения",
                      "HISTORY_BOOL:integer:История изменений", "-LANG_RESOURCE_ID:float:Ресурс языка",
                      "BROWSER_REFRESH_TIMEOUT:float:Обновление списка, с"]
    # What a user may add, open and delete the server tells her by her roles as they stand at her logon.
    world.write("description/mddirTABLES.tsv", "The described tables of the demo office.", tables_columns,
                tables_rows())

    world.write("description/mddirTABLES_FIELDS.tsv",
                "The fields of every table. Data_Type_ID: 1 text, 2 long text, 3 date, 4 date and time, "
                "5 whole number, 6 number or link, 7 yes/no, 8 file.",
                ["Table_Field_ID:float", "Table_ID:float", "Field_Name:string(30)", "Field_Caption:string(100)",
                 "Data_Type_ID:float", "Field_Size:float", "Field_Precision:float",
                 "Unique_Level_Percent:float", "Visible_Bool:integer", "Virtual_Bool:integer",
                 "User_Can_Edit_Bool:integer", "Primary_Key_Bool:integer", "Simple_Search_Enabled_Bool:integer",
                 "Clear_On_New_Bool:integer", "EXACT_SEARCH_BOOL:integer", "SHOW_LINK_BUTTON_BOOL:integer",
                 "Table_ID_Field_ID:float", "Data_Type_ID_Field_ID:float", "Link_Object_Class_ID:float",
                 "LANG_RESOURCE_ID:float", "GROUP_ID:float", "Field_NULLable_Type_ID:float",
                 "Field_Format:string(40)", "Field_Description:string(200)", "Expression:string(200)",
                 "Default_Value:string(100)"],
                # A field is searched by when its uniqueness level is above 0; those of the simple page
                # say so too. The server gives each table's fields together (the program reads a
                # table's fields as one run of rows), so the fields added by the later sections
                # join their tables' runs.
                [(fid, table, name, caption, kind, size, 2 if fmt else None,
                  WEIGHTS.get(fid, 50 if search else (10 if visible and not key else None)), visible, 0,
                  edit, key, search,
                  0, 0, 0, table_field, None, link_class, None, group, nullable, fmt, note, None,
                  "SYSDATE" if name == "SIGNED_AT" else None)
                 for (fid, table, name, caption, kind, size, visible, edit, key, search, group, fmt, link_class,
                      table_field, note, nullable) in sorted(FIELDS, key=lambda f: TABLE_ORDER[f[1]])])

    world.write("description/mddirTABLES_REFERENCES.tsv",
                "References between tables: 1 and 4 sub-tables (4 through a bundle table), 2 and 3 links.",
                ["Table_Reference_ID:float", "Reference_Type_ID:float", "Master_Table_ID:float",
                 "Foreign_Table_ID:float", "Master_Field_ID:float", "Foreign_Field_ID:float",
                 "Bundle_Table_ID:float", "BT_Master_Field_ID:float", "BT_Foreign_Field_ID:float",
                 "Show_Before_Field_ID:float", "VIEW_IN_REF_ID:float", "Show_In_Parent_Form_Bool:integer",
                 "show_search_by_link_bool:integer", "Reference_Order_Number:float", "GROUP_ID:float"],
                [(rid, kind, master, foreign, mfield, ffield, bundle, btm, btf, None, view, parent,
                  1 if kind in (1, 4) else 0, order, group)
                 for (rid, kind, master, foreign, mfield, ffield, bundle, btm, btf, view, parent, order, group)
                 in REFERENCES])

    world.write("description/mdRECORD_PREVIEW_FIELDS.tsv",
                "How records show in link edits and drop-down lists.",
                ["Table_ID:float", "Table_Field_ID:float", "Prefix:string(10)", "SEE_BY_ORDER_NUMBER:float"],
                [(T_CLIENTS, 102, None, 1), (T_CONTRACTS, 302, "№ ", 1), (T_CONTRACTS, 304, ", ", 2),
                 (T_AGENTS, 503, None, 1), (T_VEHICLES, 13002, None, 1), (T_VEHICLES, 13003, " ", 2),
                 (T_VEHICLES, 13004, ", ", 3), (T_REAL_ESTATE, 13102, None, 1),
                 (T_OBJECT_KINDS, 252, None, 1),
                 (T_REGIONS, 202, None, 1), (T_BRANCHES, 702, None, 1), (T_RISK_KINDS, 212, None, 1),
                 (T_CURRENCIES, 222, None, 1), (T_PAYMENT_KINDS, 232, None, 1),
                 (T_CLAIM_STATUSES, 242, None, 1), (T_ROLES, 10102, None, 1), (T_USERS, 13602, None, 1)] + ADMIN_PREVIEWS)
    world.write("description/mdHISTORY_TABLES.tsv", "Tables whose versions the server keeps.",
                ["Original_Table_ID:float", "HISTORY_TABLE_NAME:string(30)"], [(T_CONTRACTS, "CONTRACTS_HISTORY")])
    world.write("description/mdINPUT_CHECKING_FIELDS.tsv", "Fields the server checks as they change.",
                ["Table_Field_ID:float", "System_Trigger_ID:float"],
                [(field, trigger) for (_, trigger, field, _) in INPUT_CHECKING_FIELDS])
    world.write("description/mdCONTEXT_INDEXES.tsv", "Context search indexes.",
                ["CONTEXT_INDEX_ID:float", "Table_ID:float", "INDEX_NAME:string(30)"],
                [(1, T_CLIENTS, "CLIENTS_NAME_CTX")])
    world.write("description/mdDYNAMIC_LINKS_TABLES.tsv",
                "What the insured object of a contract may be: a vehicle or real estate.",
                ["Table_Field_ID:float", "Linked_Table_ID:float", "Table_ID:float"],
                [(314, T_VEHICLES, T_VEHICLES), (314, T_REAL_ESTATE, T_REAL_ESTATE)])
    world.write("description/mddirSYSTEM_TRIGGERS.tsv",
                "Server-side triggers. Types: 2 a field left changed, 8 a field changed, 9 a save, "
                "10 a user button (location 1: on the list).",
                ["System_Trigger_ID:float:Код", "Table_ID:float:Таблица", "System_Trigger:string(255):Название",
                 "SYSTEM_TRIGGER_NAME:string(100):Имя", "System_Trigger_Type_ID:float:Тип",
                 "System_Picture_ID:float:Картинка", "Button_Field_ID:float:Поле кнопки",
                 "-Button_Location:float:Место кнопки", "BUTTON_LOCATION_NAME:string(50):Место кнопки",
                 "PROJECT_NAME:string(255):Проект", "RECORD_CHANGED_AT:datetime:Изменен"],
                # The trigger editor shows a trigger's project and time of change from here too. The
                # list names a button's place as the editor does; its number is no quantity to sum.
                [(tid, table, text, name, kind, picture, button, location, BUTTON_LOCATIONS.get(location),
                  "Договоры" if table == T_CONTRACTS else "Клиенты", "01.12.2026 09:00:00")
                 for (tid, table, text, name, kind, picture, location, button) in SYSTEM_TRIGGERS])
    world.write("description/mdSYSTEM_TRIGGERS_PARAMETERS.tsv",
                "What a trigger asks before it runs, in the order of its dialog.",
                ["System_Trigger_ID:float", "Parameter_Name:string(60)", "Parameter_Caption:string(100)",
                 "Data_Type_ID:float", "Table_ID:float", "SQL:memo"],
                [(9010, "ENDS_FROM", "Оканчиваются с", 3, None, None),
                 (9010, "ENDS_TILL", "Оканчиваются по", 3, None, None),
                 (9010, "BRANCH_ID", "Филиал", 6, T_BRANCHES, None),
                 (9010, "NOTE", "Примечание", 1, None, None)])
    world.write("description/mddirTABLES_FIELDS_GROUPS.tsv", "No table groups its fields on tabs: the contract's "
                "layout has tabs of its own.", ["TABLES_FIELDS_GROUP_ID:float", "TABLE_ID:float", "GROUP_NAME:string(100)"],
                [])


def tables_rows():
    rows = []
    for n, (tid, name, caption, key, tree, ins, upd, dele, link, history) in enumerate(TABLES):
        rows.append((tid, name, caption, key, n + 1, tree, 0, ins, upd, dele, 0, 0, link,
                     0, 0, history, None, None))
    return rows


# ---- reference books, menu and rights --------------------------------------

REGIONS = ["Алматы", "Астана", "Алматинская область", "Карагандинская область", "Восточно-Казахстанская область",
           "Павлодарская область", "Костанайская область", "Акмолинская область"]
BRANCHES = ["Головной офис (Алматы)", "Филиал в Астане"]
RISK_KINDS = ["Пожар", "Затопление", "Кража", "ДТП", "Стихийное бедствие", "Несчастный случай",
              "Гражданская ответственность"]
CURRENCIES = ["Тенге", "Доллар США", "Евро"]
PAYMENT_KINDS = ["Взнос наличными", "Банковский перевод", "Оплата картой"]
CLAIM_STATUSES = ["Заявлен", "На рассмотрении", "Выплачен", "Отказано"]
OBJECT_KINDS = [(T_VEHICLES, "Транспортное средство"), (T_REAL_ESTATE, "Недвижимость")]

# The kind of reference book an administrator adds items to in its list
# window (mddirDIRECTORIES_TYPES).
OFFICE_BOOK = 3

# (id, parent, level, order, type, value, caption)
MENU = [
    (1, None, 1, 1, 2, "Файл", None),
    (2, 1, 2, 1, 6, "Обновить справочники", None),
    (3, 1, 2, 2, 1, "Выход", None),
    (10, None, 1, 2, 4, str(T_CLIENTS), "Клиенты"),
    (20, None, 1, 3, 2, "Договоры", None),
    (21, 20, 2, 1, 4, str(T_CONTRACTS), "Поиск договоров"),
    (22, 20, 2, 2, 5, str(T_CONTRACTS), "Новый договор"),
    (23, 20, 2, 3, 4, str(T_AGENTS), "Агенты"),
    (30, None, 1, 4, 4, str(T_CLAIMS), "Страховые случаи"),
    (40, None, 1, 5, 2, "Справочники", None),
    (41, 40, 2, 1, 4, str(T_REGIONS), "Регионы"),
    (42, 40, 2, 2, 4, str(T_BRANCHES), "Филиалы"),
    (43, 40, 2, 3, 4, str(T_RISK_KINDS), "Виды рисков"),
    (44, 40, 2, 4, 4, str(T_CURRENCIES), "Валюты"),
    (45, 40, 2, 5, 4, str(T_PAYMENT_KINDS), "Виды платежей"),
    (46, 40, 2, 6, 4, str(T_CLAIM_STATUSES), "Статусы страховых случаев"),
    (47, 40, 2, 7, 4, str(T_VEHICLES), "Транспортные средства"),
    (48, 40, 2, 8, 4, str(T_REAL_ESTATE), "Недвижимость"),
    (60, None, 1, 7, 2, "Администрирование", None),
    (61, 60, 2, 1, 3, "TfrmMenuDesigner", "Конструктор меню"),
    (62, 60, 2, 2, 4, str(T_ROLES), "Роли"),
    (63, 60, 2, 3, 4, str(T_USERS_ROLES), "Роли пользователей"),
    (64, 60, 2, 4, 4, str(T_ROLES_ACTIONS), "Действия ролей"),
    (65, 60, 2, 5, 3, "TfrmDirectories", "Справочники"),
]
ADMIN_ROLE, OPERATOR_ROLE = 1, 2
# The operator's menu: all but the administration.
OPERATOR_MENU = [item[0] for item in MENU if item[0] < 60]
ACTION_NAMES = {1: "Просмотр", 2: "Создание", 3: "Изменение", 4: "Удаление", 6: "Поиск по всем полям",
                7: "Выгрузка в Excel"}


def write_books(world):
    books = [(T_REGIONS, "REGION", REGIONS), (T_BRANCHES, "BRANCH", BRANCHES), (T_RISK_KINDS, "RISK_KIND", RISK_KINDS),
             (T_CURRENCIES, "CURRENCY", CURRENCIES), (T_PAYMENT_KINDS, "PAYMENT_KIND", PAYMENT_KINDS),
             (T_CLAIM_STATUSES, "CLAIM_STATUS", CLAIM_STATUSES)]
    directories = []
    # The office's own books are of the kind (3) whose list windows offer a
    # new item and a deletion; books of kinds 1 and 2 are the system's.
    for n, (tid, stem, names) in enumerate(books):
        name = next(t[1] for t in TABLES if t[0] == tid)
        directories.append((n + 1, tid, OFFICE_BOOK, "01.12.2026 09:00:00"))
        world.write("directories/mddir%s.tsv" % name, "The reference book %s." % name,
                    ["%s_ID:float:Код" % stem, "%s_NAME:widestring(100):Название" % stem],
                    [(i + 1, text) for i, text in enumerate(names)])
    directories.append((len(books) + 1, T_OBJECT_KINDS, 1, "01.12.2026 09:00:00"))
    world.write("directories/mddirOBJECT_KINDS.tsv", "The kinds of insured objects, keyed by their tables' ids.",
                ["OBJECT_KIND_ID:float:Код", "OBJECT_KIND_NAME:widestring(100):Название"], OBJECT_KINDS)
    directories += [(8, T_SYSTEM_TRIGGERS, 2, "01.12.2026 09:00:00"), (11, T_MENU, 1, "01.12.2026 09:00:00"),
                    (12, T_FORMS_TABLES, 1, "01.12.2026 09:00:00"), (13, T_PICTURES, 1, "01.12.2026 09:00:00"),
                    (14, T_MENU_TYPES, 1, "01.12.2026 09:00:00"), (15, T_ROLES, 1, "01.12.2026 09:00:00")]
    directories.append((16, T_DIRECTORIES_TYPES, 2, "01.12.2026 09:00:00"))
    directories += EXTRA_DIRECTORIES
    world.write("directories/mddirDIRECTORIES_TYPES.tsv", "The kinds of reference books; 4 is a user's own.",
                ["Directory_Type_ID:float:Код", "Directory_Type:string(100):Вид справочника"],
                [(1, "Справочники системы"), (2, "Справочники администратора"), (3, "Служебные справочники"),
                 (4, "Справочники пользователя")])
    captions = {t[0]: t[2] for t in TABLES}
    world.write("description/mddirDIRECTORIES.tsv", "The reference books, the tables that hold them and their names.",
                ["Directory_ID:float", "Table_ID:float", "Directory_Type_ID:float:Вид справочника",
                 "Changed_At:datetime", "Table:string(100):Справочник"],
                [row + (captions.get(row[1], ""),) for row in directories])
    # The triggers' reference book is the description's own list (description/mddirSYSTEM_TRIGGERS).
    world.write("directories/mddirMAIN_MENU_ITEMS.tsv",
                "The main menu. Types: 1 exit, 2 sub-menu, 3 a designed form, 4 a table's list or search window, "
                "5 a new record, 6 reload the reference books.",
                ["MAIN_MENU_ITEM_ID:float", "PARENT_MAIN_MENU_ITEM_ID:float", "LVL:float", "ITEM_ORDER_NUMBER:float",
                 "MENU_ITEM_TYPE_ID:integer", "MAIN_MENU_ITEM_VALUE:string(100)",
                 "MAIN_MENU_ITEM_CAPTION:string(100)", "NEED_SPACE_BOOL:boolean", "MAIN_MENU_ITEM_CONTEXT:string(100)",
                 "SHOW_IN_WEB_BOOL:boolean"],
                [(i, parent, lvl, order, kind, value, caption, 0, None, 1)
                 for (i, parent, lvl, order, kind, value, caption) in MENU])
    world.write("directories/mddirFORMS_TABLES.tsv", "The designed record forms of the administration's tables.",
                ["FORM_TABLE_ID:float", "TABLE_ID:float", "CLASS:string(50)", "EXECUTE_TYPE_ID:float",
                 "VIEW_TYPE_ID:float", "FIELD_VALUE:float", "VISIBLE_BOOL:integer", "FIELD_ID:float"],
                [(n + 1, table, form, 2, 2, None, 1, None) for n, (table, form) in enumerate(ADMIN_FORMS)])
    world.write("directories/mddirSYSTEM_PICTURES.tsv", "The pictures buttons and menu items may show.",
                ["SYSTEM_PICTURE_ID:float", "File_Name:string(100)", "PICTURE_NAME:string(100):Картинка"],
                [(pid, name, caption) for (pid, name, caption, _) in SYSTEM_PICTURES])
    for pid, _, _, colour in SYSTEM_PICTURES:
        world.binary("blobs/SYSTEM_PICTURES/SYSTEM_PICTURE_BODY/%d" % pid, round_sign_png(colour))
    # The menu designer's books: the kinds of items and the roles.
    world.write("directories/mddirROLES.tsv", "The roles, as the menu designer chooses them.",
                ["Role_ID:float:Код", "Role:widestring(100):Роль"],
                [(ADMIN_ROLE, "Администратор"), (OPERATOR_ROLE, "Операционист филиала")])
    world.write("directories/mddirMENU_ITEMS_TYPES.tsv", "Kinds of main-menu items.",
                ["Menu_Item_Type_ID:float:Код", "Menu_Item_Type:string(50):Вид пункта меню"],
                [(1, "Выход"), (2, "Подменю"), (3, "Форма"), (4, "Список таблицы"), (5, "Новая запись таблицы"),
                 (6, "Обновление справочников"), (7, "Готовый отчёт")])

    # The keys of users, of their roles and of the roles' actions are numbers
    # nobody looks a row up by: the server sends them hidden ("-"), and the
    # lists show the names beside them.
    world.write("tables/ROLES.tsv", "Roles.", ["ROLE_ID:float:Код", "ROLE:widestring(100):Название роли"],
                [(ADMIN_ROLE, "Администратор"), (OPERATOR_ROLE, "Операционист филиала")])
    world.write("tables/USERS.tsv", "The program's users.",
                ["-USER_ID:float:Код", "USER_NAME:widestring(200):ФИО пользователя",
                 "DISTINGUISHED_NAME:widestring(100):Имя входа", "BRANCH_ID:float", "CLIENT_ID:float",
                 "ACTIVE_BOOL:boolean:Активен", "ACTIVATE_AT:date:Активизировать", "DEACTIVATE_AT:date:Деактивировать",
                 "SECRECY_STAMP_ID:float", "SYSTEM_DELIMITER_ID:float", "CONNECTING_TYPE_ID:float",
                 "BRANCH:widestring(100):Филиал"],
                [(ADMIN[2], "Администратор системы", ADMIN[0], 1, None, 1, "01.01.2024", None, 2, 1, 4,
                  BRANCHES[0]),
                 (OPERATOR[2], "Сапарова Айгерим Болатовна", OPERATOR[0], 1, None, 1, "01.03.2025", "31.12.2027",
                  1, 1, 4, BRANCHES[0])])
    world.write("tables/USERS_ROLES.tsv", "Roles of users, with the names the list shows.",
                ["-USER_ROLE_ID:float:Код", "User_ID:float:Пользователь", "Role_ID:float:Роль",
                 "USER_NAME:widestring(60):Имя входа",
                 "ROLE_NAME:widestring(100):Роль"],
                [(1, ADMIN[2], ADMIN_ROLE, ADMIN[0], "Администратор"),
                 (2, OPERATOR[2], OPERATOR_ROLE, OPERATOR[0], "Операционист филиала")])
    # Action_Type_ID: 1 view, 2 create, 3 edit, 6 the search page of every field, 7 export. A row
    # without a table and an action allows everything.
    actions = [(1, ADMIN_ROLE, None, None)]
    # Rows for every table are no right to design report templates: the
    # templates list asks for the templates' own edit right, so the
    # administrator holds every right on them and their parts by name.
    for n, (table, kind) in enumerate((table, kind) for table in (T_QB_TEMPLATES, T_QB_TEMPLATE_SQLS,
                                                                  T_QB_TEMPLATE_PARAMETERS, T_TEMPLATES_ROLES)
                                      for kind in (1, 2, 3, 4, 7)):
        actions.append((900 + n, ADMIN_ROLE, table, kind))
    # Nor are they the right to export a list to a workbook, which is given by
    # table alone: the administrator exports the clients' list, the contracts
    # found and the agents' tree.
    actions.append((920, ADMIN_ROLE, T_CLIENTS, 7))
    actions.append((921, ADMIN_ROLE, T_CONTRACTS, 7))
    actions.append((922, ADMIN_ROLE, T_AGENTS, 7))
    # A table's own rows shut out the row for every table, however few they
    # allow: each table she holds a right of its own on gets every action by
    # a row of its own too, so that she still may do everything with it.
    own = sorted({table for (_, role, table, _) in actions if role == ADMIN_ROLE and table is not None})
    for n, table in enumerate(own):
        actions.append((930 + n, ADMIN_ROLE, table, None))
    conditions = []
    next_action = 10
    for table in (T_CLIENTS, T_CONTRACTS, T_CONTRACT_RISKS, T_RISK_COVERS, T_CONTRACT_PAYMENTS,
                  T_CONTRACT_AGENTS, T_VEHICLES, T_REAL_ESTATE):
        for kind in (1, 2, 3, 7):
            actions.append((next_action, OPERATOR_ROLE, table, kind))
            # She edits only the clients and contracts of her own branch.
            if kind == 3 and table in (T_CLIENTS, T_CONTRACTS):
                conditions.append((len(conditions) + 1, next_action, 107 if table == T_CLIENTS else 308, 1,
                                   "%BRANCH_ID%"))
            next_action += 1
    actions.append((next_action, OPERATOR_ROLE, T_CONTRACTS, 6))
    next_action += 1
    for table in (T_CLAIMS, T_CLAIM_PAYOUTS, T_AGENTS, T_REGIONS, T_RISK_KINDS, T_CURRENCIES, T_PAYMENT_KINDS,
                  T_CLAIM_STATUSES, T_BRANCHES, T_OBJECT_KINDS) + tuple(EXTRA_OPERATOR_VIEWS):
        actions.append((next_action, OPERATOR_ROLE, table, 1))
        next_action += 1
    captions = {t[0]: t[2] for t in TABLES}
    roles = {ADMIN_ROLE: "Администратор", OPERATOR_ROLE: "Операционист филиала"}
    world.write("tables/ROLES_ACTIONS.tsv", "What roles may do, by table, with the names the list shows.",
                ["-ROLE_ACTION_ID:float:Код", "Role_ID:float:Роль", "TABLE_ID:float:Таблица",
                 "Action_Type_ID:float:Вид действия", "ROLE_NAME:widestring(100):Название роли",
                 "TABLE_CAPTION:widestring(100):Название таблицы", "ACTION_NAME:widestring(60):Действие",
                 "CONDITIONS_SQL:string(4000):Условие отбора"],
                # She sees the claims that are not refused.
                [(aid, role, table, kind, roles[role], captions.get(table, "Все таблицы"),
                  ACTION_NAMES.get(kind, "Все действия"),
                  "CLAIM_STATUS_ID <> 4" if (table, kind) == (T_CLAIMS, 1) else None)
                 for (aid, role, table, kind) in actions])
    world.write("tables/ROLES_ACTIONS_FIELDS.tsv", "No action is limited to some fields.",
                ["ROLE_ACTION_FIELD_ID:float", "ROLE_ACTION_ID:float", "Table_Field_ID:float"], [])
    world.write("tables/ACCEPT_ACTION_CONDITIONS.tsv",
                "Per-record conditions: the operator edits the records of her branch alone.",
                ["ACCEPT_ACTION_CONDITION_ID:float", "ROLE_ACTION_ID:float", "Table_Field_ID:float",
                 "Action_Condition_Type_Id:float", "VALUE:string(200)"], conditions)
    # The lists of users' roles and of role rights name the role as it is now,
    # the users' roles the user's logon name too (a user saved through the
    # program included), the templates their category, the tables to
    # export their table's caption as the designer last saved it, the
    # agents their agency's name and the contracts and insurance events
    # their currency.
    world.write("joins/names.tsv", "The names the server reads into lists from the table that keeps them.",
                ["Table:string(30)", "Column:string(30)", "Key:string(30)", "Source:string(30)",
                 "Source_Key:string(30)", "Source_Column:string(30)"],
                [("USERS_ROLES", "ROLE_NAME", "Role_ID", "ROLES", "ROLE_ID", "ROLE"),
                 ("USERS_ROLES", "USER_NAME", "User_ID", "USERS", "USER_ID", "DISTINGUISHED_NAME"),
                 ("ROLES_ACTIONS", "ROLE_NAME", "Role_ID", "ROLES", "ROLE_ID", "ROLE"),
                 ("QB_TEMPLATES", "TEMPLATE_CATEGORY", "TEMPLATE_CATEGORY_ID", "TEMPLATE_CATEGORIES",
                  "TEMPLATE_CATEGORY_ID", "TEMPLATE_CATEGORY"),
                 ("TABLES_TO_EXPORT", "Table_Caption", "Table_ID", "description/mddirTABLES", "Table_ID",
                  "Table_Caption"),
                 ("AGENTS", "PARENT_AGENT", "PARENT_AGENT_ID", "AGENTS", "AGENT_ID", "AGENT_NAME"),
                 # Each amount of a list beside its currency: a contract's own,
                 # an insurance event's that of its contract.
                 ("CONTRACTS", "CURRENCY", "CURRENCY_ID", "CURRENCIES", "CURRENCY_ID", "CURRENCY_NAME"),
                 ("CLAIMS", "CURRENCY", "CONTRACT_ID", "CONTRACTS", "CONTRACT_ID", "CURRENCY")])
    access = [(i + 1, ADMIN_ROLE, item[0]) for i, item in enumerate(MENU)]
    access += [(100 + i, OPERATOR_ROLE, item) for i, item in enumerate(OPERATOR_MENU)]
    world.write("tables/ROLES_MENU_ACCESS.tsv", "The menu items a role sees.",
                ["ROLE_MENU_ACCESS_ID:float", "Role_ID:float", "MAIN_MENU_ITEM_ID:float"], access)


# ---- the office's rows -----------------------------------------------------

SURNAMES = ["Ахметов", "Садыков", "Иванов", "Ким", "Нурланов", "Петров", "Омаров", "Жуков", "Серикбаев",
            "Кузнецов", "Абдрахманов", "Смирнов", "Тулегенов", "Попов", "Есимов", "Волков"]
FIRST_NAMES = ["Арман", "Данияр", "Сергей", "Ержан", "Алексей", "Тимур", "Максим", "Руслан", "Болат", "Игорь"]
FEMALE_FIRST = ["Айгерим", "Анна", "Динара", "Елена", "Гульнара", "Мария", "Асель", "Ольга"]
PATRONYMICS = ["Серикович", "Иванович", "Болатович", "Петрович", "Нурланович", "Алексеевич"]
COMPANIES = ["ТОО «Степной ветер»", "АО «КазТрансСервис»", "ТОО «Алтын Дан»", "ТОО «Жетысу Строй»",
             "ИП «Сауле»", "ТОО «Каспий Логистик»", "АО «Медеу Агро»", "ТОО «Байтерек Девелопмент»",
             "ТОО «Тау Энерго»", "ТОО «Ак Жол Транс»"]
STREETS = ["пр. Абая", "ул. Толе би", "пр. Достык", "ул. Сейфуллина", "ул. Кенесары", "пр. Республики",
           "ул. Жибек жолы", "ул. Пушкина"]
CITIES = ["г. Алматы", "г. Астана", "г. Талдыкорган", "г. Караганда", "г. Усть-Каменогорск", "г. Павлодар",
          "г. Костанай", "г. Кокшетау"]
# A contract's covers are listed together in its policy: each names what it covers apart.
COVERS = {1: ["Конструктив", "Внутренняя отделка"], 2: ["Имущество от залива", "Отделка"], 3: ["Похищенное имущество"],
          4: ["Ущерб", "Угон"], 5: ["Строение"], 6: ["Смерть", "Инвалидность"], 7: ["Вред имуществу"]}
MAKES = [("Toyota", "Camry"), ("Hyundai", "Tucson"), ("Lada", "Vesta"), ("Kia", "Rio"), ("Chevrolet", "Cobalt")]


def day(rng, year_from, year_to):
    return "%02d.%02d.%d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(year_from, year_to))


def later(date, years=0, days=0):
    d, m, y = (int(part) for part in date.split("."))
    d = min(28, d + days)
    return "%02d.%02d.%d" % (d, m, y + years)


# The office's own rows of December 2026: clients whose names, addresses
# and notes hold the Kazakh letters (Ә Ғ Қ Ң Ө Ұ Ү Һ І), and contracts,
# payments and insurance events of the largest amount a money field keeps,
# in tenge and in dollars, beside the smallest one. Every report, policy
# and list of the demo shows them whole.
LARGEST = 999999999.99
KAZAKH_LETTERS = "Қ Ө Ұ Ү Һ І Ғ Ң"
OFFICE_CLIENTS = [
    # (id, name, company, date, tax number, region (from 1), branch, address, phone)
    (401, "Сәрсенбаева Әлия Қанатқызы", False, "14.05.1988", "880514400123", 1, 1,
     "г. Алматы, ул. Әуезова, 84, кв. 12", "+7 701 555 12 34"),
    (402, "Құрманғазиев Ұлан Өмірұлы", False, "02.11.1975", "751102300456", 2, 2,
     "г. Астана, пр. Қабанбай батыра, 7", "+7 702 555 43 21"),
    (403, "ТОО «Өрнек Құрылыс Һолдинг»", True, "12.03.2004", "040340001234", 1, 1,
     "г. Алматы, пр. Әл-Фараби, 77/8, офис 1405", "+7 727 355 00 11"),
    (404, "Үсенова Іңкәр Ғаниқызы", False, "29.02.1996", "960229400789", 2, 2,
     "г. Астана, ул. Сығанақ, 25, кв. 3", "+7 705 555 77 88"),
]
# (id, client, currency (from 1), premium, risks: (kind, insured amount, tariff %, premium), payment,
#  notes); the contracts run from 01.12.2026 for a year.
OFFICE_CONTRACTS = [
    (3001, 401, 1, 10000.0, [(1, LARGEST, 0.001, 10000.0)], ("05.12.2026", 10000.0),
     "Ескерту: %s — әріптер сақталады. Сақтандырылған мүлік: Әуезов ауданы, Алматы." % KAZAKH_LETTERS),
    (3002, 403, 1, LARGEST, [(7, LARGEST, 100.0, LARGEST)], ("10.12.2026", LARGEST),
     "Жауапкершілік шарты: құрылыс алаңы, Маңғыстау облысы. %s" % KAZAKH_LETTERS),
    (3003, 402, 2, LARGEST, [(4, LARGEST, 100.0, LARGEST)], ("15.12.2026", LARGEST),
     "Көлік: Қазақстан бойынша, Өскемен — Ұлытау — Үржар. %s" % KAZAKH_LETTERS),
    (3004, 404, 2, 0.01, [(3, 1.0, 1.0, 0.01)], ("16.12.2026", 0.01), None),
]
# (id, contract, event, status, amount, payouts (day, amount))
OFFICE_CLAIMS = [
    (601, 3002, "12.12.2026", 3, LARGEST, [("19.12.2026", 799999999.99), ("21.12.2026", 200000000.0)]),
    (602, 3003, "14.12.2026", 2, LARGEST, []),
    (603, 3004, "16.12.2026", 1, 0.01, []),
]


def office_clients():
    return [(cid, name, company, born, tax, region, branch, address, phone, None, REGIONS[region - 1],
             BRANCHES[branch - 1])
            for (cid, name, company, born, tax, region, branch, address, phone) in OFFICE_CLIENTS]


def office_contracts(clients, contracts, risks, covers, payments, bundle, vehicles, estates, agents):
    by_id = {client[0]: client for client in clients}
    for (cid, client_id, currency, premium, own_risks, (paid_at, amount), notes) in OFFICE_CONTRACTS:
        client = by_id[client_id]
        if any(kind == 4 for (kind, _, _, _) in own_risks):
            vehicles.append((len(vehicles) + 1, "Toyota", "Land Cruiser Әлем", "001 ҚҰН 01", 2026))
            obj_table, obj = T_VEHICLES, len(vehicles)
        else:
            estates.append((len(estates) + 1, client[7], 1250.0))
            obj_table, obj = T_REAL_ESTATE, len(estates)
        number = "%s-%06d" % ("АЛ" if client[6] == 1 else "АС", cid)
        contracts.append((cid, number, client_id, client[1], "01.12.2026", "01.12.2026", "30.11.2027", client[6],
                          client[5], None, premium, currency, obj_table, obj, None, None, notes, None, client[10],
                          client[11], None, CURRENCIES[currency - 1]))
        for (kind, insured, tariff, risk_premium) in own_risks:
            rid = len(risks) + 1
            risks.append((rid, cid, kind, RISK_KINDS[kind - 1], insured, tariff, risk_premium))
            covers.append((len(covers) + 1, cid, rid, COVERS[kind][0] + " (Қазақстан)", insured))
        payments.append((len(payments) + 1, cid, 2, PAYMENT_KINDS[1], paid_at, amount))
        bundle.append((len(bundle) + 1, cid, 3, agents[2][2]))


def office_claims(contracts, claims, payouts):
    by_id = {contract[0]: contract for contract in contracts}
    for (n, cid, event, status, amount, own_payouts) in OFFICE_CLAIMS:
        contract = by_id[cid]
        claims.append((n, "У-%06d" % n, cid, "№ %s, %s" % (contract[1], contract[3]), event, event, status,
                       CLAIM_STATUSES[status - 1], amount, contract[21],
                       "Заявлено страхователем: %s" % KAZAKH_LETTERS))
        for (day_paid, paid) in own_payouts:
            payouts.append((len(payouts) + 1, n, day_paid, paid, contract[3]))


def write_rows(world):
    rng = random.Random(47)
    clients = []
    for cid in range(1, CLIENTS + 1):
        region = rng.randrange(len(REGIONS))
        # Astana's clients are the branch's; everyone else is the head office's.
        branch = 2 if region in (1, 7) else 1
        company = cid % 7 == 0
        if company:
            name = COMPANIES[(cid // 7) % len(COMPANIES)]
            if cid // 7 >= len(COMPANIES):
                name += " № %d" % (cid // 7 // len(COMPANIES) + 1)
        else:
            female = cid % 2 == 0
            surname = SURNAMES[rng.randrange(len(SURNAMES))]
            first = (FEMALE_FIRST if female else FIRST_NAMES)[rng.randrange(8 if female else 10)]
            patronymic = PATRONYMICS[rng.randrange(len(PATRONYMICS))]
            if female:
                surname += "а"
                patronymic = patronymic[:-3] + "вна"
            name = "%s %s %s" % (surname, first, patronymic)
        # The first client is the one a newcomer meets first.
        if cid == 1:
            name, region, branch, company = "Ахметов Арман Серикович", 0, 1, False
        if cid == 2:
            name, region, branch, company = "Петрова Анна Ивановна", 1, 2, False
        clients.append((cid, name, company, day(rng, 1996, 2010) if company else day(rng, 1950, 2004),
                        "%012d" % rng.randrange(10 ** 11, 10 ** 12), region + 1, branch,
                        "%s, %s, %d" % (CITIES[region], STREETS[rng.randrange(len(STREETS))], rng.randint(1, 200)),
                        "+7 7%02d %03d %02d %02d" % (rng.randint(0, 99), rng.randint(0, 999), rng.randint(0, 99),
                                                     rng.randint(0, 99)),
                        None, REGIONS[region], BRANCHES[branch - 1]))
    clients += office_clients()
    world.write("tables/CLIENTS.tsv", "Clients: people and organisations of both branches.",
                ["CLIENT_ID:float:Код", "NAME:widestring(200):ФИО / наименование", "IS_COMPANY:boolean:Организация",
                 "BIRTH_DATE:date:Дата рождения / регистрации", "TAX_NUMBER:string(12):ИИН / БИН",
                 "REGION_ID:float", "BRANCH_ID:float", "ADDRESS:widestring(200):Адрес", "PHONE:string(40):Телефон",
                 "REGION_NOTE:widestring(200):Отметка о регионе", "REGION:widestring(100):Регион",
                 "BRANCH:widestring(100):Филиал"], clients)

    agents = [(1, None, "Агентство «Надёжный полис»", "+7 727 250 10 10"),
              (2, None, "Агентство «Астана Сақтандыру»", "+7 717 270 20 20")]
    for aid in range(3, 15):
        agents.append((aid, 1 if aid < 9 else 2,
                       "%s %s" % (SURNAMES[aid % len(SURNAMES)], FIRST_NAMES[aid % len(FIRST_NAMES)]),
                       "+7 70%d %03d 00 %02d" % (aid % 10, aid * 7, aid)))
    # An agent's row names its agency beside the agency's key, as a
    # contract's names its client: the agent's card shows the name (the
    # server reads it from the agency's row, joins/names.tsv).
    agency_names = {aid: name for (aid, _, name, _) in agents}
    agents = [row + (agency_names.get(row[1]),) for row in agents]
    world.write("tables/AGENTS.tsv", "Agents under their agencies (a tree).",
                ["AGENT_ID:float:Код", "PARENT_AGENT_ID:float", "AGENT_NAME:widestring(100):Агент",
                 "PHONE:string(40):Телефон", "PARENT_AGENT:widestring(100):Агентство"], agents)

    vehicles = []
    estates = []
    contracts, history, risks, covers, payments, bundle = [], [], [], [], [], []
    last_of_client = {}
    for cid in range(1, CONTRACTS + 1):
        client = clients[(cid - 1) % CLIENTS] if cid <= CLIENTS else clients[rng.randrange(CLIENTS)]
        # Later contracts are signed later, so a renewal follows the contract it renews.
        year = 2021 + (cid - 1) * 6 // CONTRACTS
        signed = day(rng, year, year)
        rng.randrange(20, 900)  # once a premium of its own; drawn still, so the rows after it stay the same
        kinds = rng.sample(range(1, len(RISK_KINDS) + 1), rng.randint(1, 3))
        previous = last_of_client.get(client[0])
        last_of_client[client[0]] = cid
        if 4 in kinds:
            make, model = MAKES[cid % len(MAKES)]
            vehicles.append((len(vehicles) + 1, make, model, "%03d ABC %02d" % (cid % 1000, client[5]),
                             rng.randint(2008, 2025)))
            obj_table, obj = T_VEHICLES, len(vehicles)
        elif kinds[0] in (1, 2, 5):
            estates.append((len(estates) + 1, client[7], float(rng.randint(35, 400))))
            obj_table, obj = T_REAL_ESTATE, len(estates)
        else:
            obj_table, obj = None, None
        # The contract's premium is the sum of its risks' premiums, as its policy adds them up.
        own_risks = []
        for kind in kinds:
            rid = len(risks) + 1
            insured = float(rng.randrange(10, 500) * 10000)
            rate = float(rng.choice([0.3, 0.5, 0.8, 1.2, 2.0]))
            # The risk's premium: its sum insured at its rate.
            risks.append((rid, cid, kind, RISK_KINDS[kind - 1], insured, rate, round(insured * rate / 100, 2)))
            own_risks.append(risks[-1][6])
            for name in COVERS[kind]:
                covers.append((len(covers) + 1, cid, rid, name, insured / len(COVERS[kind])))
        premium = round(sum(own_risks), 2)
        number = "%s-%06d" % ("АЛ" if client[6] == 1 else "АС", cid)
        contracts.append((cid, number, client[0], client[1], signed, signed, later(signed, years=1),
                          client[6], client[5], previous, premium, 1 if cid % 25 else 2, obj_table, obj,
                          None, "полис-%06d.pdf" % cid if cid % 3 == 0 else None,
                          "Продление договора" if previous else None, None, client[10], client[11],
                          # The renewed contract as its link shows it.
                          "№ %s, %s" % (contracts[previous - 1][1], contracts[previous - 1][3]) if previous else None,
                          CURRENCIES[(1 if cid % 25 else 2) - 1]))
        for part in range(rng.randint(1, 2)):
            kind = rng.randint(1, len(PAYMENT_KINDS))
            payments.append((len(payments) + 1, cid, kind, PAYMENT_KINDS[kind - 1], later(signed, days=part * 10),
                             premium / 2 if part else premium))
        bundle.append((len(bundle) + 1, cid, 3 + cid % 12, agents[2 + cid % 12][2]))
        if cid <= 5:
            # Each version keeps the whole contract as it was then: the first one a lower premium.
            version = contracts[-1]
            history.append((2026010100000000 + cid * 10 + 1, "%s 10:00:00" % signed)
                           + version[:10] + (premium * 0.9,) + version[11:])
            history.append((2026010100000000 + cid * 10 + 2, "%s 16:30:00" % later(signed, days=3)) + version)
    office_contracts(clients, contracts, risks, covers, payments, bundle, vehicles, estates, agents)
    contract_columns = ["CONTRACT_ID:float:Код", "NUMBER:string(20):Номер полиса", "CLIENT_ID:float",
                        "CLIENT_NAME:widestring(200):Страхователь", "SIGNED_AT:date:Дата заключения",
                        "STARTS_AT:date:Начало действия", "ENDS_AT:date:Окончание действия", "BRANCH_ID:float",
                        "REGION_ID:float", "PREVIOUS_CONTRACT_ID:float", "PREMIUM:float:Премия", "CURRENCY_ID:float",
                        "CURRENCY:widestring(100):Валюта", "OBJECT_TABLE_ID:float", "OBJECT_ID:float", "POLICY_SCAN:blob:Скан полиса", "File_Name:string(100):Файл полиса",
                        "NOTES:widememo:Примечания", "PREMIUM_CHECK:widestring(200):Проверка премии", "REGION:widestring(100):Регион", "BRANCH:widestring(100):Филиал",
                        "PREVIOUS_CONTRACT:widestring(240):Предыдущий договор"]

    def shown(row):
        # The list shows the currency beside the premium.
        return row[:12] + (row[21],) + row[12:21]
    world.write("tables/CONTRACTS.tsv",
                "Contracts, each with its client, branch, region, risks, covers, payments and agent.",
                contract_columns, [shown(row) for row in contracts])
    world.write("tables/CONTRACTS_HISTORY.tsv", "Earlier versions of the first contracts, each whole as it was.",
                ["H__ID:float", "H__DATE:datetime:Дата версии"] + contract_columns,
                [row[:2] + shown(row[2:]) for row in history])
    world.write("tables/CONTRACT_RISKS.tsv", "The risks of contracts.",
                ["CONTRACT_RISK_ID:float:№", "CONTRACT_ID:float", "RISK_KIND_ID:float",
                 "RISK_KIND:widestring(100):Вид риска", "INSURED_AMOUNT:float:Страховая сумма", "TARIFF:float:Тариф, %",
                 "PREMIUM:float:Премия риска"], risks)
    world.write("tables/RISK_COVERS.tsv", "The covers of the risks.",
                ["RISK_COVER_ID:float:№", "CONTRACT_ID:float", "CONTRACT_RISK_ID:float", "COVER_NAME:widestring(100):Покрытие",
                 "COVER_AMOUNT:float:Лимит"], covers)
    world.write("tables/CONTRACT_PAYMENTS.tsv", "The premium payments of contracts.",
                ["CONTRACT_PAYMENT_ID:float:№", "CONTRACT_ID:float", "PAYMENT_KIND_ID:float",
                 "PAYMENT_KIND:widestring(100):Вид платежа",
                 "PAID_AT:date:Дата платежа", "AMOUNT:float:Сумма"], payments)
    world.write("tables/CONTRACT_AGENTS.tsv", "Which agent brought which contract.",
                ["CONTRACT_AGENT_ID:float:№", "CONTRACT_ID:float", "AGENT_ID:float", "AGENT:widestring(100):Агент"],
                bundle)
    world.write("tables/VEHICLES.tsv", "Insured vehicles.",
                ["VEHICLE_ID:float:Код", "MAKE:widestring(60):Марка", "MODEL:widestring(60):Модель",
                 "PLATE:widestring(20):Госномер", "MADE_YEAR:integer:Год выпуска"], vehicles)
    world.write("tables/REAL_ESTATE.tsv", "Insured real estate.",
                ["REAL_ESTATE_ID:float:Код", "ADDRESS:widestring(200):Адрес", "AREA:float:Площадь, кв. м"], estates)

    claims, payouts = [], []
    for n in range(1, CLAIMS + 1):
        # Drawn from the generated contracts only, as before the office's were added.
        contract = contracts[rng.randrange(CONTRACTS)]
        event = later(contract[4], days=rng.randint(1, 20))
        status = rng.randint(1, len(CLAIM_STATUSES))
        amount = float(rng.randrange(5, 400) * 1000)
        # The contract as its link shows it, and as a claim saved through the
        # program keeps it.
        claims.append((n, "У-%06d" % n, contract[0], "№ %s, %s" % (contract[1], contract[3]), event,
                       later(event, days=2), status, CLAIM_STATUSES[status - 1], amount, contract[21],
                       "Заявлено страхователем: %s" % RISK_KINDS[rng.randrange(len(RISK_KINDS))].lower()))
        if status == 3:
            payouts.append((len(payouts) + 1, n, later(event, days=7), amount * 0.8, contract[3]))
            payouts.append((len(payouts) + 1, n, later(event, days=9), amount * 0.2, contract[3]))
    office_claims(contracts, claims, payouts)
    world.write("tables/CLAIMS.tsv", "Insurance events.",
                ["CLAIM_ID:float:Код", "CLAIM_NUMBER:widestring(20):Номер", "CONTRACT_ID:float",
                 "CONTRACT:widestring(240):Договор", "EVENT_DATE:date:Дата события", "REPORTED_AT:date:Дата заявления",
                 "CLAIM_STATUS_ID:float", "CLAIM_STATUS:widestring(60):Статус",
                 "CLAIM_AMOUNT:float:Заявленная сумма", "CURRENCY:widestring(100):Валюта",
                 "DESCRIPTION:widememo:Обстоятельства"], claims)
    world.write("tables/CLAIM_PAYOUTS.tsv", "Payouts of insurance events.",
                ["CLAIM_PAYOUT_ID:float:№", "CLAIM_ID:float", "PAID_AT:date:Дата выплаты",
                 "AMOUNT:float:Сумма выплаты", "RECIPIENT:widestring(200):Получатель"], payouts)
    for name, stem, caption in [("REGIONS", "REGION", REGIONS), ("BRANCHES", "BRANCH", BRANCHES),
                                ("RISK_KINDS", "RISK_KIND", RISK_KINDS), ("CURRENCIES", "CURRENCY", CURRENCIES),
                                ("PAYMENT_KINDS", "PAYMENT_KIND", PAYMENT_KINDS),
                                ("CLAIM_STATUSES", "CLAIM_STATUS", CLAIM_STATUSES)]:
        world.write("tables/%s.tsv" % name, "The rows of the reference book %s." % name,
                    ["%s_ID:float:Код" % stem, "%s_NAME:widestring(100):Название" % stem],
                    [(i + 1, text) for i, text in enumerate(caption)])
    world.write("tables/OBJECT_KINDS.tsv", "The kinds of insured objects, keyed by their tables' ids.",
                ["OBJECT_KIND_ID:float:Код", "OBJECT_KIND_NAME:widestring(100):Название"], OBJECT_KINDS)


# ---- logon, triggers, layouts and the rest ---------------------------------

CONTRACT_LAYOUT = (
    '<tabpanel name="pcContract">'
    '<tab caption="Договор" name="tabContract">'
    '<panel caption="Полис" name="grpPolicy" border="1" width="100%">'
    '<label fieldname="NUMBER" width="22%"/><control fieldname="NUMBER" width="22%"/>'
    '<label fieldname="SIGNED_AT" width="20%"/><control fieldname="SIGNED_AT" width="27%"/><br/>'
    '<label fieldname="CLIENT_ID" width="22%"/><control fieldname="CLIENT_ID" width="74%"/><br/>'
    '<label fieldname="STARTS_AT" width="22%"/><control fieldname="STARTS_AT" width="22%"/>'
    '<label fieldname="ENDS_AT" width="20%"/><control fieldname="ENDS_AT" width="27%"/><br/>'
    '<label fieldname="BRANCH_ID" width="22%"/><control fieldname="BRANCH_ID" width="22%"/>'
    '<label fieldname="REGION_ID" width="20%"/><control fieldname="REGION_ID" width="27%"/><br/>'
    '<label fieldname="PREVIOUS_CONTRACT_ID" width="22%"/><control fieldname="PREVIOUS_CONTRACT_ID" width="74%"/>'
    '</panel><br/>'
    '<panel caption="Премия" name="grpPremium" border="1" width="100%">'
    '<label fieldname="PREMIUM" width="22%"/><control fieldname="PREMIUM" width="22%"/>'
    '<label fieldname="CURRENCY_ID" width="20%"/><control fieldname="CURRENCY_ID" width="27%"/><br/>'
    '<label fieldname="PREMIUM_CHECK" width="22%"/><control fieldname="PREMIUM_CHECK" width="74%"/>'
    '</panel><br/>'
    '<label fieldname="OBJECT_TABLE_ID" width="22%"/><control fieldname="OBJECT_TABLE_ID" width="27%"/><br/>'
    '<label fieldname="POLICY_SCAN" width="22%"/><control fieldname="POLICY_SCAN" width="74%"/><br/>'
    '<label fieldname="NOTES" width="22%"/><control fieldname="NOTES" width="74%"/>'
    '</tab>'
    '<tab caption="Риски и покрытия" name="tabRisks">'
    '<grid tablename="contract_risks" fieldname="contract_id" width="100%"/><br/>'
    '<grid tablename="risk_covers" fieldname="contract_id" width="100%"/></tab>'
    '<tab caption="Платежи" name="tabPayments">'
    '<grid tablename="contract_payments" fieldname="contract_id" width="100%"/></tab>'
    '</tabpanel>')

# The insured objects shown inside the contract's form. The layout above
# leaves the object out: the form adds it below what the layout places, in a
# row that takes the height of the object's own form.
VEHICLE_LAYOUT = (
    '<tabpanel name="pcVehicle"><tab caption="Транспортное средство" name="tabVehicle">'
    '<label fieldname="MAKE" width="22%"/><control fieldname="MAKE" width="27%"/>'
    '<label fieldname="MODEL" width="20%"/><control fieldname="MODEL" width="27%"/><br/>'
    '<label fieldname="PLATE" width="22%"/><control fieldname="PLATE" width="27%"/>'
    '<label fieldname="MADE_YEAR" width="20%"/><control fieldname="MADE_YEAR" width="27%"/>'
    '</tab></tabpanel>')
REAL_ESTATE_LAYOUT = (
    '<tabpanel name="pcRealEstate"><tab caption="Недвижимость" name="tabRealEstate">'
    '<label fieldname="ADDRESS" width="22%"/><control fieldname="ADDRESS" width="74%"/><br/>'
    '<label fieldname="AREA" width="22%"/><control fieldname="AREA" width="27%"/>'
    '</tab></tabpanel>')


PREMIUM_REFUSED = "Премия не может быть отрицательной: договор с такой премией не сохраняется"


def write_service(world):
    admin, operator = ADMIN, OPERATOR
    world.write("logon/users.tsv",
                "The demo's users; both log on by password (ConnectType 3).",
                ["Name:widestring(100)", "Password:widestring(60)", "ConnectType:integer", "Certificate:widestring(200)",
                 "AllowedSerials:string(200)", "CertificateFile:string(200)", "Reply:string(10)",
                 "Message:widestring(200)", "UserID:float", "BranchID:float", "SiteID:float",
                 "SystemDelimiterID:float", "SiteAdministrator:integer", "SystemAdministrator:integer"],
                [(admin[0], admin[1], 3, None, None, None, None, None, admin[2], admin[3], 1, 1, 1, 1),
                 (operator[0], operator[1], 3, None, None, None, None, None, operator[2], operator[3], 1, 1, 0, 0)])
    world.write("logon/delimiters.tsv", "The office's parts, as the logon offers them.",
                ["Name:widestring(100)", "System_Delimiter_ID:float", "System_Delimiter:widestring(100)"],
                [(admin[0], 1, "Головной офис"), (admin[0], 2, "Филиал в Астане"),
                 (operator[0], 1, "Головной офис")])
    world.write("logon/version.tsv", "The version the service reports; no update is offered.",
                ["Version:string(40)", "FileName:string(200)", "Url:string(200)", "login:string(60)",
                 "pass:string(60)"], [("1.0.0.0", None, None, None, None)])
    world.text("logon/alerts.txt", "PreviewText:Новый страховой случай У-000001\nTable_id:%d\nPk_id:1\n\n" % T_CLAIMS)
    world.write("messages/mdMESSAGES.tsv", "The server's message texts by number.",
                ["Message_ID:float", "Message:string(500)"],
                # -1 captions the questions of the administration forms as well as the errors.
                [(-109, "Удалить выбранную запись?"), (-101, "Данные были изменены. Сохранить изменения?"),
                 (-100, "Неизвестная ошибка"), (-1, "Внимание"), (100, "Ошибка безопасности"),
                 # The security codes the server refuses a logon or a request with.
                 (101, "Вход в систему не разрешен."), (102, "Неверное имя пользователя или пароль."),
                 (103, "Сеанс работы завершен: администратор отключил пользователя, или сеанс истек. "
                       "Войдите в систему снова, чтобы продолжить работу."),
                 (106, "Вход в систему запрещен: учетная запись пользователя не активна."),
                 (116, "Вход в систему с этого адреса не разрешен."),
                 (10000, "Ошибка базы данных"), (999999, "Ошибка")])
    world.write("messages/mdLANGUAGES.tsv", "The languages the server has texts in.",
                ["LANGUAGE_ID:float", "LANGUAGE_NAME:string(50)", "LANGUAGE_CODE:string(5)"], [(1, "Русский", "ru")])
    # The premium check looks at the premium it is given: a negative one is
    # refused, as the database's check of a contract refuses it on a save.
    world.write("triggers/replies.tsv",
                "What the triggers answer: the region check on clients, the premium check on contracts (by the "
                "premium sent) and the prolongation of contracts.",
                ["Call_On_Table_ID:float", "Type:float", "Dialog_Res:string(5)", "Name:string(100)", "Kind:string(10)",
                 "Value:string(2000)", "When:string(200)"],
                # A region cleared is no region checked: its note goes with it.
                [(T_CLIENTS, 8, None, "REGION_NOTE", "string", "Регион проверен: клиента обслуживает филиал региона",
                  "REGION_ID IS NOT NULL"),
                 (T_CLIENTS, 8, None, "REGION_NOTE", "string", "", "REGION_ID IS NULL"),
                 (T_CONTRACTS, 2, None, "PREMIUM_CHECK", "refusal", PREMIUM_REFUSED, "PREMIUM < 0"),
                 (T_CONTRACTS, 2, None, "PREMIUM_CHECK", "string", "Премия проверена: соответствует тарифу",
                  "PREMIUM >= 0"),
                 # The prolongation's button: new contracts, each a year from a year after its old one's
                 # start, with a number of its own, signed on the day of the run and with the note asked,
                 # in place of those that end in the period asked.
                 (T_CONTRACTS, 10, None, "ShowMessage", "prolong",
                  "STARTS_AT ENDS_AT PREVIOUS_CONTRACT_ID NUMBER SIGNED_AT NOTES", None)])
    world.write("saves/checks.tsv",
                "The checks of the tables' rows, as the database's check constraints hold them: a save whose "
                "record fails one is refused with the reason.",
                ["Table:string(30)", "Condition:string(400)", "Reason:string(300)"],
                [("CONTRACTS", "PREMIUM >= 0", PREMIUM_REFUSED)])
    world.write("triggers/reply_parameters.tsv", "No trigger parameter has a reply of its own.",
                ["System_Trigger_ID:float", "Name:string(60)", "Type:string(20)", "Value:string(400)"], [])
    world.write("saves/replies.tsv", "What a save of a table adds to its reply: a new record's words, a "
                "changed one's, the commands.",
                ["Table_ID:float", "ShowMessage:string(200)", "ChangeMessage:string(200)",
                 "SystemTriggerCommands:string(400)"],
                [(T_CLAIMS, "Страховой случай зарегистрирован", "Изменения страхового случая сохранены", None)])
    world.write("saves/unique_keys.tsv",
                "The unique keys of the tables, as the database's unique indexes hold them: a save giving a "
                "second row the same value is refused with the reason (%1: the value).",
                ["Table:string(30)", "Field:string(30)", "Reason:string(300)"],
                [("USERS", "DISTINGUISHED_NAME", "Имя «%1» уже занято другим пользователем: "
                  "введите в поле «Имя пользователя» другое имя для входа.")])
    world.write("saves/foreign_keys.tsv",
                "The references the database keeps as foreign keys: a save whose row points at a row of the "
                "parent table that is not there (deleted meanwhile) is refused.",
                ["Table:string(30)", "Field:string(30)", "Parent:string(30)"],
                [("CLIENTS", "REGION_ID", "REGIONS"), ("CLIENTS", "BRANCH_ID", "BRANCHES"),
                 ("CONTRACTS", "CLIENT_ID", "CLIENTS"), ("CONTRACTS", "BRANCH_ID", "BRANCHES"),
                 ("CONTRACTS", "REGION_ID", "REGIONS"), ("CONTRACTS", "CURRENCY_ID", "CURRENCIES"),
                 ("CONTRACT_RISKS", "RISK_KIND_ID", "RISK_KINDS"),
                 ("RISK_COVERS", "CONTRACT_RISK_ID", "CONTRACT_RISKS"),
                 ("CONTRACT_PAYMENTS", "PAYMENT_KIND_ID", "PAYMENT_KINDS"),
                 ("CONTRACT_AGENTS", "AGENT_ID", "AGENTS"), ("CLAIMS", "CONTRACT_ID", "CONTRACTS"),
                 ("CLAIMS", "CLAIM_STATUS_ID", "CLAIM_STATUSES")])
    world.write("blobs/TABLES.tsv", "The record-form layouts of contracts and of their insured objects.",
                ["TABLE_ID:float", "XML:memo"],
                [(T_CONTRACTS, CONTRACT_LAYOUT), (T_VEHICLES, VEHICLE_LAYOUT), (T_REAL_ESTATE, REAL_ESTATE_LAYOUT)])
    world.write("blobs/SYSTEM_TRIGGERS.tsv", "The bodies of the system triggers.",
                ["SYSTEM_TRIGGER_ID:float", "System_Trigger_Body:memo"],
                [(9001, "begin\n  -- договор сверяется перед сохранением: даты действия и премия\n  null;\nend;"),
                 (9002, "begin\n  -- регион клиента должен обслуживаться его филиалом\n"
                        "  select REGION_NAME from T#REGIONS where REGION_ID = :REGION_ID;\nend;"),
                 (9003, "begin\n  -- премия сверяется с тарифами рисков договора\n  null;\nend;"),
                 (9010, "begin\n  -- новые договоры взамен оканчивающихся в периоде\n  null;\nend;")])
    world.write("blobs/CONTRACTS.tsv", "Scanned policies, by contract.",
                ["CONTRACT_ID:float", "POLICY_SCAN:memo"],
                [(3, "%PDF-1.4\n% полис АЛ-000003 (скан)\n%%EOF\n")])
    world.write("searches/conditions.tsv", "No search brings SQL of its own here.",
                ["Additional_Select_Condition:widestring(400)", "Additional_Condition:widestring(400)",
                 "Keys:string(200)", "Res:widestring(400)"], [])
    world.write("searches/by_link.tsv", "No search by link is answered here.",
                ["Additional_From:widestring(400)", "Additional_Condition:widestring(400)", "Keys:string(2000)"], [])
    # The report and administration services answer with nothing yet.
    world.write("qubrix/directories.tsv", "Reference books offered to report parameters.",
                ["DIRECTORY_NAME:string(40)", "CAPTION:widestring(100)", "PRIMARY_KEY_COLUMN:string(40)"],
                [("BRANCHES", "Филиалы", "BRANCH_ID")])
    world.write("qubrix/directory_BRANCHES.tsv", "Branches for report parameters.",
                ["BRANCH_ID:float", "NAME:widestring(100)"], [(i + 1, b) for i, b in enumerate(BRANCHES)])
    world.write("qubrix/queries.tsv", "No report queries.",
                ["TEMPLATE_ID:float", "SQL_ID:float", "SQL:memo", "RESULT:string(60)", "PARAMS:string(200)"], [])
    world.write("qubrix/rights.tsv", "No report rights.", ["QB_TEMPLATE_ID:float", "HAS_RIGHT:integer"], [])
    world.write("qubrix/reports.tsv", "No prepared reports.", ["REPORT_EXPORT_FORMAT:integer", "FILE:string(60)"], [])
    world.write("qubrix/templates.tsv", "No report templates.",
                ["QB_TEMPLATE_ID:float", "TEMPLATE_NAME:widestring(100)", "TEMPLATE_CATEGORY_ID:float",
                 "BODY:string(60)"], [])
    world.text("qubrix/owner_password.txt", "demo-owner\n")
    # No session of another server's: the list shows the users logged on to
    # this one, as the server holds them.
    world.write("asmanage/sessions.tsv", "The server's sessions beside those it holds: none.",
                ["DISTINGUISHED_NAME:widestring(200):Имя входа", "ADDRESS:string(40):Адрес",
                 "USER_NAME:widestring(60):Пользователь", "LOGON_TIME:datetime:Время входа",
                 "BRANCH:widestring(60):Филиал"], [])
    world.text("asmanage/thread_dump.txt", "Thread 1 (main): waiting\n")

# ---- reports: templates, their layouts and the print layouts of tables ------
#
# Kept apart from the rest: describe_reports() adds the tables, fields, menu
# item and books before the description is written; write_reports() writes
# the templates, their SQL, parameters, roles and layouts, and the print
# layouts of contracts and clients. The test server runs the templates' SQL
# over an SQLite copy of the world's tables (the marker qubrix/sqlite-world),
# so the SQL is written in what both Oracle and SQLite understand, with
# TO_DATE, TO_CHAR, NVL and TRUNC the only functions of Oracle's.

T_QB_TEMPLATES, T_QB_TEMPLATE_SQLS, T_QB_TEMPLATE_PARAMETERS, T_TEMPLATES_ROLES = 110, 111, 112, 113
T_TEMPLATE_CATEGORIES, T_TABLES_REPORTS, T_TABLES_REPORTS_CONDITIONS, T_SYSTEM_SETTINGS = 114, 150, 151, 152

TEMPLATE_CATEGORIES = [(1, "Договоры"), (2, "Платежи"), (3, "Убытки"), (4, "Клиенты")]

# What the sections above take from this one: reference books of the
# description, and tables the operator looks at.
EXTRA_DIRECTORIES = [(20, T_TEMPLATE_CATEGORIES, OFFICE_BOOK, "01.12.2026 09:00:00")]
# Running reports and printing read the templates, their categories, the
# print layouts and the archive setting.
EXTRA_OPERATOR_VIEWS = [T_QB_TEMPLATES, T_QB_TEMPLATE_SQLS, T_QB_TEMPLATE_PARAMETERS, T_TEMPLATES_ROLES,
                        T_TEMPLATE_CATEGORIES, T_TABLES_REPORTS, T_TABLES_REPORTS_CONDITIONS, T_SYSTEM_SETTINGS]

# The print layout of a contract is offered for contracts in force on the
# day the print is made: the program reads the value SYSDATE of a condition
# as its today, as it reads a field's default.
PRINT_DAY = "SYSDATE"

# Export formats a run may choose (the parameter Report_Export_Format).
FORMATS_SQL = ("select 1 ID, 'Книга Excel' NAME from DUAL union all "
               "select 2 ID, 'Документ PDF' NAME from DUAL order by 1")

# Template ids and names, as the e2e walks find them.
TPL_CONTRACTS, TPL_PAYMENTS, TPL_CLAIMS, TPL_CLIENT_CARD = 1, 2, 3, 4

# A run without a branch (the choice emptied) lists every branch's
# contracts, as one without a region lists every region's, and says so.
CONTRACTS_OF_RUN = (
    "  from CONTRACTS c\n"
    " where c.SIGNED_AT >= :DATE_FROM and c.SIGNED_AT <= :DATE_TO\n"
    "   and (NVL(:BRANCH_ID, 0) = 0 or c.BRANCH_ID = :BRANCH_ID)\n"
    "   and (NVL(:REGION_ID, 0) = 0 or c.REGION_ID = :REGION_ID)\n")
# A contract saved without its region (a link cleared) is in a group of its
# own under these words, in the PDF and in the workbook, not lost: a link
# never matches an empty name.
REGION_EXPR = "NVL(c.REGION, '(регион не указан)')"
REGION_OF_CONTRACT = REGION_EXPR + " REGION"
# Every amount is in its contract's currency, and sums are made per
# currency: a group is a region's (a branch's) contracts of one currency,
# and the totals are given per currency.
CURRENCY_EXPR = ("NVL((select cu.CURRENCY_NAME from CURRENCIES cu where cu.CURRENCY_ID = c.CURRENCY_ID),"
                 " '(валюта не указана)')")
CURRENCY_OF_CONTRACT = CURRENCY_EXPR + " CURRENCY"


def group_key(expr):
    """The key linking a workbook's group to its rows: its name and currency."""
    return expr + " || ' / ' || " + CURRENCY_EXPR + " GROUP_KEY"


def currency_totals(amount, rows_of_run):
    return ("select " + CURRENCY_OF_CONTRACT + ", count(*) N, sum(" + amount + ") " + amount.split(".")[-1]
            + "\n" + rows_of_run + " group by c.CURRENCY_ID order by 1")


CONTRACTS_SQL = (
    "select c.CONTRACT_ID, c.NUMBER, c.CLIENT_NAME, c.SIGNED_AT, c.ENDS_AT, " + REGION_OF_CONTRACT
    + ", c.BRANCH, c.PREMIUM, " + CURRENCY_OF_CONTRACT + "\n" + CONTRACTS_OF_RUN
    + " order by REGION, CURRENCY, c.SIGNED_AT, c.NUMBER")
# The workbook groups the contracts as the PDF does: the regions and
# currencies of the run are the master of a copy of the contracts linked to
# them by their key (the PDF's own contracts stay unlinked).
CONTRACT_REGIONS_SQL = ("select distinct " + REGION_OF_CONTRACT + ", " + CURRENCY_OF_CONTRACT + ", "
                        + group_key(REGION_EXPR) + "\n" + CONTRACTS_OF_RUN + " order by REGION, CURRENCY")
REGION_CONTRACTS_SQL = (
    "select c.CONTRACT_ID, c.NUMBER, c.CLIENT_NAME, c.SIGNED_AT, c.ENDS_AT, " + REGION_OF_CONTRACT
    + ", c.BRANCH, c.PREMIUM, " + CURRENCY_OF_CONTRACT + ", " + group_key(REGION_EXPR) + "\n"
    + CONTRACTS_OF_RUN + " order by c.SIGNED_AT, c.NUMBER")
CONTRACT_CURRENCIES_SQL = currency_totals("c.PREMIUM", CONTRACTS_OF_RUN)
REGIONS_OF_BRANCH_SQL = (
    "select 0 REGION_ID, '(все регионы филиала)' REGION_NAME from DUAL\n"
    "union all\n"
    "select r.REGION_ID, r.REGION_NAME from REGIONS r\n"
    " where r.REGION_ID in (select c.REGION_ID from CONTRACTS c\n"
    "                        where NVL(:BRANCH_ID, 0) = 0 or c.BRANCH_ID = :BRANCH_ID)\n"
    " order by 1")
PAYMENTS_OF_RUN = (
    "  from CONTRACT_PAYMENTS p join CONTRACTS c on c.CONTRACT_ID = p.CONTRACT_ID\n"
    " where p.PAID_AT >= :MONTH_BEG and p.PAID_AT <= :MONTH_END\n")
# The payments' and the claims' workbooks are grouped as the contracts' is.
BRANCH_EXPR = "NVL(c.BRANCH, '(филиал не указан)')"
BRANCH_OF_PAYMENT = BRANCH_EXPR + " BRANCH"
PAYMENTS_SQL = (
    "select p.CONTRACT_PAYMENT_ID, c.NUMBER, c.CLIENT_NAME, " + BRANCH_OF_PAYMENT
    + ", p.PAYMENT_KIND, p.PAID_AT, p.AMOUNT, " + CURRENCY_OF_CONTRACT + "\n" + PAYMENTS_OF_RUN
    + " order by BRANCH, CURRENCY, p.PAID_AT, c.NUMBER")
PAYMENT_BRANCHES_SQL = ("select distinct " + BRANCH_OF_PAYMENT + ", " + CURRENCY_OF_CONTRACT + ", "
                        + group_key(BRANCH_EXPR) + "\n" + PAYMENTS_OF_RUN + " order by BRANCH, CURRENCY")
BRANCH_PAYMENTS_SQL = (
    "select p.CONTRACT_PAYMENT_ID, c.NUMBER, c.CLIENT_NAME, " + BRANCH_OF_PAYMENT
    + ", p.PAYMENT_KIND, p.PAID_AT, p.AMOUNT, " + CURRENCY_OF_CONTRACT + ", " + group_key(BRANCH_EXPR) + "\n"
    + PAYMENTS_OF_RUN + " order by p.PAID_AT, c.NUMBER")
PAYMENT_CURRENCIES_SQL = currency_totals("p.AMOUNT", PAYMENTS_OF_RUN)
CLAIMS_OF_RUN = (
    "  from CLAIMS cl\n"
    " where cl.EVENT_DATE >= :EVENTS_BEG and cl.EVENT_DATE <= :EVENTS_END\n"
    "   and (:ONLY_PAID = 0 or cl.CLAIM_STATUS_ID = 3)\n")
CLAIM_PAID = "NVL((select sum(p.AMOUNT) from CLAIM_PAYOUTS p where p.CLAIM_ID = cl.CLAIM_ID), 0) PAID"
STATUS_EXPR = "NVL(cl.CLAIM_STATUS, '(статус не указан)')"
STATUS_OF_CLAIM = STATUS_EXPR + " CLAIM_STATUS"
# An event's amounts are in its contract's currency: the events are grouped
# by status and currency, and summed per currency, as contracts are.
CLAIM_CURRENCY_EXPR = ("NVL((select cu.CURRENCY_NAME from CONTRACTS c join CURRENCIES cu"
                       " on cu.CURRENCY_ID = c.CURRENCY_ID where c.CONTRACT_ID = cl.CONTRACT_ID),"
                       " '(валюта не указана)')")
CURRENCY_OF_CLAIM = CLAIM_CURRENCY_EXPR + " CURRENCY"
CLAIM_GROUP_KEY = STATUS_EXPR + " || ' / ' || " + CLAIM_CURRENCY_EXPR + " GROUP_KEY"
CLAIMS_SQL = (
    "select cl.CLAIM_ID, cl.CLAIM_NUMBER, " + STATUS_OF_CLAIM + ", cl.CONTRACT, cl.EVENT_DATE, cl.CLAIM_AMOUNT,\n"
    "       " + CLAIM_PAID + ", " + CURRENCY_OF_CLAIM + "\n" + CLAIMS_OF_RUN
    + " order by cl.CLAIM_STATUS_ID, CURRENCY, cl.EVENT_DATE, cl.CLAIM_NUMBER")
CLAIM_STATUSES_SQL = (
    "select distinct cl.CLAIM_STATUS_ID, " + STATUS_OF_CLAIM + ", " + CURRENCY_OF_CLAIM + ", " + CLAIM_GROUP_KEY
    + "\n" + CLAIMS_OF_RUN + " order by 1, CURRENCY")
STATUS_CLAIMS_SQL = (
    "select cl.CLAIM_ID, cl.CLAIM_NUMBER, " + STATUS_OF_CLAIM + ", cl.CONTRACT, cl.EVENT_DATE, cl.CLAIM_AMOUNT,\n"
    "       " + CLAIM_PAID + ", " + CURRENCY_OF_CLAIM + ", " + CLAIM_GROUP_KEY + "\n" + CLAIMS_OF_RUN
    + " order by cl.EVENT_DATE, cl.CLAIM_NUMBER")
CLAIM_CURRENCIES_SQL = (
    "select CURRENCY, count(*) N, sum(CLAIM_AMOUNT) CLAIM_AMOUNT, sum(PAID) PAID\n"
    "  from (select " + CURRENCY_OF_CLAIM + ", cl.CLAIM_AMOUNT, " + CLAIM_PAID + "\n" + CLAIMS_OF_RUN + ")\n"
    " group by CURRENCY order by 1")
# What a run was made for, printed under the title of its report: the
# period, and the branch and region or all of them; a run that finds
# nothing says so there, instead of leaving an empty table to be read.
def nothing_found(rows_of_run, words):
    return ("       || (case when exists (select 1\n" + rows_of_run + ") then ''\n"
            "                else '. " + words + "' end)\n")


# The rows a run found, counted under its totals.
def count_of_run(rows_of_run):
    return "     , (select count(*)\n" + rows_of_run + ") N\n"


CONTRACTS_RUN_SQL = (
    "select 'Период: с ' || TO_CHAR(:DATE_FROM, 'DD.MM.YYYY') || ' по ' || TO_CHAR(:DATE_TO, 'DD.MM.YYYY')\n"
    "       || '; филиал: '\n"
    "       || NVL((select b.BRANCH_NAME from BRANCHES b where b.BRANCH_ID = :BRANCH_ID), 'все филиалы')\n"
    "       || '; регион: '\n"
    "       || NVL((select r.REGION_NAME from REGIONS r where r.REGION_ID = :REGION_ID),\n"
    "              case when NVL(:BRANCH_ID, 0) = 0 then 'все регионы' else 'все регионы филиала' end)\n"
    + nothing_found(CONTRACTS_OF_RUN, "Договоров, заключённых в период, нет") +
    "       RUN_FOR\n"
    + count_of_run(CONTRACTS_OF_RUN) +
    "  from DUAL")
PAYMENTS_RUN_SQL = (
    "select 'Период: с ' || TO_CHAR(:MONTH_BEG, 'DD.MM.YYYY') || ' по ' || TO_CHAR(:MONTH_END, 'DD.MM.YYYY')\n"
    "       || '; филиалы: все'\n"
    + nothing_found(PAYMENTS_OF_RUN, "Платежей за период нет") +
    "       RUN_FOR\n"
    + count_of_run(PAYMENTS_OF_RUN) +
    "  from DUAL")
CLAIMS_RUN_SQL = (
    "select 'События с ' || TO_CHAR(:EVENTS_BEG, 'DD.MM.YYYY') || ' по ' || TO_CHAR(:EVENTS_END, 'DD.MM.YYYY')\n"
    "       || '; филиалы: все' || (case when :ONLY_PAID = 0 then '' else '; только выплаченные' end)\n"
    + nothing_found(CLAIMS_OF_RUN, "Страховых случаев за период нет") +
    "       RUN_FOR\n"
    + count_of_run(CLAIMS_OF_RUN) +
    "  from DUAL")
CLIENT_SQL = (
    "select CLIENT_ID, NAME, TAX_NUMBER, BIRTH_DATE, ADDRESS, PHONE, REGION, BRANCH,\n"
    "       (select count(*) from CONTRACTS c where c.CLIENT_ID = :CLIENT_ID) N\n"
    "  from CLIENTS where CLIENT_ID = :CLIENT_ID")
CONTRACTS_OF_CLIENT = "  from CONTRACTS c where c.CLIENT_ID = :CLIENT_ID\n"
CLIENT_CONTRACTS_SQL = (
    "select c.CONTRACT_ID, c.NUMBER, c.SIGNED_AT, c.ENDS_AT, c.BRANCH, c.PREMIUM, " + CURRENCY_OF_CONTRACT + "\n"
    + CONTRACTS_OF_CLIENT + " order by c.BRANCH, CURRENCY, c.SIGNED_AT, c.NUMBER")
CLIENT_CURRENCIES_SQL = currency_totals("c.PREMIUM", CONTRACTS_OF_CLIENT)

# (id, name, description, category, sqls, parameters, roles)
# sqls: (sql id, order, name, text[, master sql id, link field, master's
# link field]); parameters: (parameter id, type as the
# client numbers it, caption, name, sql id, directory table, key field,
# shown fields, not asked when run for a form's records)
TEMPLATES = [
    (TPL_CONTRACTS, "Договоры за период", "Договоры филиала, заключённые в период, по регионам", 1,
     [(1, 1, "Contracts", CONTRACTS_SQL), (2, 2, "Regions", REGIONS_OF_BRANCH_SQL), (3, 3, "Formats", FORMATS_SQL),
      (4, 4, "RunFor", CONTRACTS_RUN_SQL), (5, 5, "ContractRegions", CONTRACT_REGIONS_SQL),
      (6, 6, "RegionContracts", REGION_CONTRACTS_SQL, 5, "GROUP_KEY", "GROUP_KEY"),
      (7, 7, "ContractCurrencies", CONTRACT_CURRENCIES_SQL)],
     [(1, 2, "Заключены с", "DATE_FROM", 0, None, None, None, 0),
      (2, 2, "Заключены по", "DATE_TO", 0, None, None, None, 0),
      (3, 8, "Филиал", "BRANCH_ID", 0, T_BRANCHES, None, None, 0),
      (4, 12, "Регион", "REGION_ID", 2, None, "REGION_ID", "REGION_NAME", 0),
      (5, 12, "Формат", "Report_Export_Format", 3, None, "ID", "NAME", 0)]),
    (TPL_PAYMENTS, "Платежи за месяц", "Поступившие платежи по филиалам", 2,
     [(1, 1, "Payments", PAYMENTS_SQL), (2, 2, "Formats", FORMATS_SQL), (3, 3, "RunFor", PAYMENTS_RUN_SQL),
      (4, 4, "PaymentBranches", PAYMENT_BRANCHES_SQL),
      (5, 5, "BranchPayments", BRANCH_PAYMENTS_SQL, 4, "GROUP_KEY", "GROUP_KEY"),
      (6, 6, "PaymentCurrencies", PAYMENT_CURRENCIES_SQL)],
     [(1, 4, "Месяц", "MONTH", 0, None, None, None, 0),
      (2, 12, "Формат", "Report_Export_Format", 2, None, "ID", "NAME", 0)]),
    (TPL_CLAIMS, "Убытки и выплаты по статусам", "Страховые случаи периода и выплаты по ним", 3,
     [(1, 1, "Claims", CLAIMS_SQL), (2, 2, "Formats", FORMATS_SQL), (3, 3, "RunFor", CLAIMS_RUN_SQL),
      (4, 4, "ClaimStatuses", CLAIM_STATUSES_SQL),
      (5, 5, "StatusClaims", STATUS_CLAIMS_SQL, 4, "GROUP_KEY", "GROUP_KEY"),
      (6, 6, "ClaimCurrencies", CLAIM_CURRENCIES_SQL)],
     [(1, 4, "События в период", "EVENTS", 0, None, None, None, 0),
      (2, 7, "Только выплаченные", "ONLY_PAID", 0, None, None, None, 0),
      (3, 12, "Формат", "Report_Export_Format", 2, None, "ID", "NAME", 0)]),
    # Printed from a client's form it is the workbook of its print layout;
    # run from the templates list it offers the formats the others offer.
    (TPL_CLIENT_CARD, "Карточка клиента", "Клиент и его договоры", 4,
     [(1, 1, "Client", CLIENT_SQL), (2, 2, "ClientContracts", CLIENT_CONTRACTS_SQL), (3, 3, "Formats", FORMATS_SQL),
      (4, 4, "ClientCurrencies", CLIENT_CURRENCIES_SQL)],
     [(1, 8, "Клиент", "CLIENT_ID", 0, T_CLIENTS, None, None, 1),
      (2, 12, "Формат", "Report_Export_Format", 3, None, "ID", "NAME", 1)]),
]
# A report of a period starts with the last whole month, not today alone:
# the parameters' default values, queries the server answers.
LAST_MONTH_BEG = "TRUNC(ADD_MONTHS(SYSDATE, -1), 'MM')"
LAST_MONTH_END = "LAST_DAY(TRUNC(ADD_MONTHS(SYSDATE, -1)))"
PARAMETER_DEFAULTS = {
    (TPL_CONTRACTS, "DATE_FROM"): "select %s from DUAL" % LAST_MONTH_BEG,
    (TPL_CONTRACTS, "DATE_TO"): "select %s from DUAL" % LAST_MONTH_END,
    (TPL_PAYMENTS, "MONTH"): "select %s, %s from DUAL" % (LAST_MONTH_BEG, LAST_MONTH_END),
    (TPL_CLAIMS, "EVENTS"): "select %s, %s from DUAL" % (LAST_MONTH_BEG, LAST_MONTH_END),
}
# The formats have no default: a query default would win over the format
# the person chose last time, which the form remembers.
# The operator may run all but the claims and payouts.
TEMPLATE_ROLES = {TPL_CONTRACTS: [1, 2], TPL_PAYMENTS: [1, 2], TPL_CLAIMS: [1], TPL_CLIENT_CARD: [1, 2]}

# (print layout id, table, name, template, conditions: (field id, comparison, data type, value))
# Comparisons: 1 > 2 < 3 >= 4 <= 5 = 6 <>.
PRINT_LAYOUT_POLICY, PRINT_LAYOUT_CLIENT_CARD = 1, 2
TABLE_REPORTS = [
    (PRINT_LAYOUT_POLICY, T_CONTRACTS, "Страховой полис", 0, [(306, 4, 3, PRINT_DAY), (307, 3, 3, PRINT_DAY)]),
    (PRINT_LAYOUT_CLIENT_CARD, T_CLIENTS, "Карточка клиента (Excel)", TPL_CLIENT_CARD, []),
]


def describe_reports():
    TABLES.extend([
        (T_QB_TEMPLATES, "QB_TEMPLATES", "Шаблоны отчетов", "QB_TEMPLATE_ID", 0, 1, 1, 1, 0, 0),
        (T_QB_TEMPLATE_SQLS, "QB_TEMPLATE_SQLS", "Запросы шаблонов", "QB_TEMPLATE_SQL_ID", 0, 1, 1, 1, 0, 0),
        (T_QB_TEMPLATE_PARAMETERS, "QB_TEMPLATE_PARAMETERS", "Параметры шаблонов", "QB_TEMPLATE_PARAMETER_ID",
         0, 1, 1, 1, 0, 0),
        (T_TEMPLATES_ROLES, "TEMPLATES_ROLES", "Роли шаблонов", "TEMPLATE_ROLE_ID", 0, 1, 1, 1, 0, 0),
        (T_TEMPLATE_CATEGORIES, "TEMPLATE_CATEGORIES", "Категории отчетов", "TEMPLATE_CATEGORY_ID", 0, 1, 1, 1, 1, 0),
        (T_TABLES_REPORTS, "TABLES_REPORTS", "Макеты печати таблиц", "Table_Report_ID", 0, 1, 1, 1, 0, 0),
        (T_TABLES_REPORTS_CONDITIONS, "TABLES_REPORTS_CONDITIONS", "Условия макетов печати",
         "Table_Report_Condition_ID", 0, 1, 1, 1, 0, 0),
        (T_SYSTEM_SETTINGS, "SYSTEM_SETTINGS", "Системные настройки", "SYSTEM_SETTING_ID", 0, 1, 1, 1, 0, 0),
    ])
    field(406, T_CONTRACT_RISKS, "PREMIUM", "Премия риска", 6, fmt=MONEY)
    for fid, name, caption, kind in [
            (11001, "QB_TEMPLATE_ID", "Шаблон", 6), (11002, "TEMPLATE_NAME", "Название", 1),
            (11003, "LIVE_TIME", "Время жизни", 5), (11004, "TEMPLATE_VERSION", "Версия", 1),
            (11005, "TEMPLATE_DESCRIPTION", "Описание", 1), (11006, "TEMPLATE_TYPE_ID", "Формат", 6),
            (11007, "TEMPLATE_CATEGORY_ID", "Категория", 6), (11008, "TEMPLATE_REVISION", "Ревизия", 6),
            (11009, "TEMPLATE_BODY", "Макет", 8), (11010, "TEMPLATE", "Тело шаблона", 8)]:
        # The name and the description keep 255 characters, as the templates' table does.
        field(fid, T_QB_TEMPLATES, name, caption, kind, 255 if fid in (11002, 11005) else None,
              key=int(fid == 11001))
    for fid, name, caption, kind in [
            (11101, "QB_TEMPLATE_SQL_ID", "Запрос", 6), (11102, "QB_TEMPLATE_ID", "Шаблон", 6),
            (11103, "SQL_ID", "Номер", 6), (11104, "SQL_ORDER", "Порядок", 6), (11105, "SQL_TYPE_ID", "Тип", 6),
            (11106, "MASTER_SQL_ID", "Главный запрос", 6), (11107, "LINK_FIELD_NAME", "Поле связи", 1),
            (11108, "SQL_NAME", "Название", 1), (11109, "MASTER_LINK_FIELD_NAME", "Поле главного запроса", 1),
            (11110, "BODY", "Текст", 2)]:
        field(fid, T_QB_TEMPLATE_SQLS, name, caption, kind, key=int(fid == 11101))
    for fid, name, caption, kind in [
            (11201, "QB_TEMPLATE_PARAMETER_ID", "Параметр", 6), (11202, "QB_TEMPLATE_ID", "Шаблон", 6),
            (11203, "QB_TEMPLATE_SQL_ID", "Запрос", 6), (11204, "PARAMETER_ID", "Номер", 6),
            (11205, "PARAMETER_TYPE_ID", "Тип", 6), (11206, "SQL_ID", "Номер запроса", 6),
            (11207, "PARAMETER_CAPTION", "Заголовок", 1), (11208, "PARAMETER_NAME", "Имя", 1),
            (11209, "FIELD_FORMAT", "Формат", 1), (11210, "DEFAULT_VALUE", "Значение по умолчанию", 1),
            (11211, "DIRECTORY_ID", "Справочник", 6), (11212, "DIRECTORY_LIST_FIELDS", "Поля справочника", 1),
            (11213, "SQL_KEY_FIELD", "Ключевое поле", 1), (11214, "SQL_DISPLAY_FIELDS", "Поля показа", 1),
            (11215, "DONT_ASK_FROM_BROWSER_BOOL", "Не запрашивать из формы", 7)]:
        field(fid, T_QB_TEMPLATE_PARAMETERS, name, caption, kind, key=int(fid == 11201))
    field(11301, T_TEMPLATES_ROLES, "TEMPLATE_ROLE_ID", "Роль шаблона", 6, visible=0, edit=0, key=1)
    field(11302, T_TEMPLATES_ROLES, "QB_TEMPLATE_ID", "Шаблон", 6)
    field(11303, T_TEMPLATES_ROLES, "ROLE_ID", "Роль", 6)
    field(11401, T_TEMPLATE_CATEGORIES, "TEMPLATE_CATEGORY_ID", "Категория", 6, visible=0, edit=0, key=1)
    field(11402, T_TEMPLATE_CATEGORIES, "TEMPLATE_CATEGORY", "Категория отчетов", 1, 100, search=1)
    field(15001, T_TABLES_REPORTS, "Table_Report_ID", "Макет", 6, visible=0, edit=0, key=1)
    field(15002, T_TABLES_REPORTS, "Table_ID", "Таблица", 6)
    field(15003, T_TABLES_REPORTS, "Table_Report", "Название макета", 1, 200, search=1)
    field(15004, T_TABLES_REPORTS, "QB_Template_ID", "Шаблон отчета", 6)
    field(15005, T_TABLES_REPORTS, "Table_Report_Body", "Макет для принтера", 8)
    field(15006, T_TABLES_REPORTS, "File_Name", "Имя файла", 1, 100)
    field(15101, T_TABLES_REPORTS_CONDITIONS, "Table_Report_Condition_ID", "Условие", 6, visible=0, edit=0, key=1)
    field(15102, T_TABLES_REPORTS_CONDITIONS, "Table_Report_ID", "Макет", 6)
    field(15103, T_TABLES_REPORTS_CONDITIONS, "Table_Field_ID", "Поле", 6)
    field(15104, T_TABLES_REPORTS_CONDITIONS, "Comparison_Operator_ID", "Сравнение", 5)
    field(15105, T_TABLES_REPORTS_CONDITIONS, "Value", "Значение", 1, 200)
    # A print layout's card names its report template by the template's name, not by its key.
    REFERENCES.append((1150, 2, T_TABLES_REPORTS, T_QB_TEMPLATES, 15004, 11001, None, None, None, None, 0, None,
                       None))
    ADMIN_PREVIEWS.append((T_QB_TEMPLATES, 11002, None, 1))
    field(15201, T_SYSTEM_SETTINGS, "SYSTEM_SETTING_ID", "Настройка", 6, visible=0, edit=0, key=1)
    field(15202, T_SYSTEM_SETTINGS, "SYSTEM_SETTING", "Настройка", 1, 100, search=1)
    field(15203, T_SYSTEM_SETTINGS, "SYSTEM_SETTING_VALUE", "Значение", 1, 200)
    # The templates list, for everyone who runs reports.
    MENU.append((50, None, 1, 6, 3, "TfrmTemplatesList", "Отчеты"))
    OPERATOR_MENU.append(50)


def xml_text(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")
            .replace("\n", "&#13;&#10;"))


def fr3_memo(name, left, top, width, height, text, bold=False, size=10, align="haLeft", frame=0, fmt=None,
             stretch=False):
    """stretch: a cell of a table's row. Its text wraps and the row grows to
    the tallest cell, so that a long value is never cut, and it stands in
    the middle of its frame, clear of the lines above and below. "text": a
    line of text that wraps onto the lines it needs, and what stands below
    it moves down."""
    extra = ""
    if frame:
        # A framed cell keeps its text a little off its lines, as a table
        # printed by hand would.
        extra += ' GapX="4" GapY="2"'
    if stretch == "text":
        extra += ' StretchMode="smActualHeight"'
    elif stretch:
        extra += ' StretchMode="smMaxHeight" VAlign="vaCenter"'
    if fmt == "money":
        # Money: thousands grouped, two decimals after the locale's comma.
        extra += ' DisplayFormat.FormatStr="%2.2n" DisplayFormat.Kind="fkNumeric"'
    elif fmt == "rate":
        # A rate shows the decimals it has, as its grid and form show it: a
        # tariff of 0,001 % is never printed as 0,00.
        extra += ' DisplayFormat.FormatStr="0.########" DisplayFormat.Kind="fkNumeric"'
    elif fmt == "date":
        extra += ' DisplayFormat.FormatStr="dd.mm.yyyy" DisplayFormat.Kind="fkDateTime"'
    return ('<TfrxMemoView Name="%s" Left="%g" Top="%g" Width="%g" Height="%g" Font.Charset="204" '
            'Font.Height="-%d" Font.Name="Arial" Font.Style="%d" HAlign="%s" Frame.Typ="%d"%s Text="%s"/>'
            % (name, left, top, width, height, round(size * 4 / 3), 1 if bold else 0, align, frame, extra,
               xml_text(text)))


def fr3_layout(title, pages):
    """pages: band texts of one page, in order."""
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<TfrxReport Version="4.7" ReportOptions.Name="%s">\n'
            '<TfrxDataPage Name="Data" Height="1000" Width="1000"/>\n'
            '<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" '
            'RightMargin="10" TopMargin="10" BottomMargin="10">\n%s\n</TfrxReportPage>\n</TfrxReport>\n'
            % (xml_text(title), "\n".join(pages)))


def fr3_band(kind, name, top, height, objects, extra=""):
    return '<%s Name="%s" Left="0" Top="%g" Width="718.1107" Height="%g"%s>%s</%s>' % (
        kind, name, top, height, extra, "".join(objects), kind)


# A money column of a printed list holds the largest total of the largest
# amounts a field keeps, "99 999 999 999,99", in bold, between its gaps.
MONEY_PX = 120


def fr3_list(title, dataset, columns, group=None, subtitle=None, card=None, card_dataset=None, currency=None,
             totals=None, counted="строк"):
    """A grouped list: columns are (caption, field, width, kind) with kind
    "text", "date" or "money"; money columns are summed per group and in
    total. Each page has a header with the columns and a footer with its
    number. card (caption, field, kind) lines of the one-row card_dataset
    stand under the title, as the workbook's card does. currency, the field
    of the rows' currency, makes a group's sums per currency of the group,
    each under a heading of its own; totals, a data set of a row per
    currency (CURRENCY, N and the money columns), gives the totals per
    currency under the rows. The last line counts the rows: "Всего
    <counted>: N"."""
    top, bands = 0, []
    # The widths are in characters, as the workbook's: spread over the page,
    # each money column wide enough for the largest sum it shows.
    money = sum(1 for c in columns if c[3] == "money")
    scale = (718.0 - money * MONEY_PX) / sum(c[2] for c in columns if c[3] != "money")
    columns = [(caption, name, MONEY_PX if kind == "money" else round(width * scale, 2), kind)
               for caption, name, width, kind in columns]
    x, heads, cells = 0, [], []
    for n, (caption, name, width, kind) in enumerate(columns):
        align = "haRight" if kind == "money" else "haLeft"
        heads.append(fr3_memo("Head%d" % n, x, 0, width, 40, caption, bold=True, size=9, align=align, frame=15))
        cells.append(fr3_memo("Cell%d" % n, x, 0, width, 18, '[%s."%s"]' % (dataset, name), size=9, align=align,
                              frame=15, fmt=kind if kind != "text" else None, stretch=True))
        x += width
    sums = lambda prefix: [fr3_memo("%s%d" % (prefix, n), sum(c[2] for c in columns[:n]), 0, width, 18,
                                    '[SUM(<%s."%s">,MasterData1)]' % (dataset, name), bold=True, size=9,
                                    align="haRight", frame=15, fmt="money", stretch=True)
                           for n, (caption, name, width, kind) in enumerate(columns) if kind == "money"]
    first_sum = min(sum(c[2] for c in columns[:n]) for n, c in enumerate(columns) if c[3] == "money")
    title_objects = [fr3_memo("Title", 0, 0, 718, 26, title, bold=True, size=14, align="haCenter")]
    title_height = 50
    for n, (caption, name, kind) in enumerate(card or []):
        y = 34 + n * 20
        title_objects.append(fr3_memo("CardCaption%d" % n, 0, y, 230, 18, caption + ":", bold=True))
        title_objects.append(fr3_memo("CardValue%d" % n, 230, y, 488, 18, '[%s."%s"]' % (card_dataset, name),
                                      fmt=kind if kind != "text" else None, stretch="text"))
        title_height = y + 28
    if subtitle:
        # Under a card the subtitle stands below its last line, not over it.
        # A long one (what a run was made for, and that it found nothing)
        # wraps onto the lines it needs.
        title_objects.append(fr3_memo("Subtitle", 0, title_height if card else title_height - 22, 718, 18,
                                      subtitle, size=10, align="haCenter", bold=bool(card), stretch="text"))
        if card:
            title_height += 24
    bands.append(fr3_band("TfrxReportTitle", "ReportTitle1", top, title_height, title_objects,
                          ' Stretched="True"'))
    bands.append(fr3_band("TfrxPageHeader", "PageHeader1", 60, 64, [
        fr3_memo("Company", 0, 0, 718, 18, "АО «Страховая компания Ворн» — %s" % title, size=8)] +
        [h.replace('Top="0"', 'Top="22"') for h in heads]))
    if group:
        heading = [fr3_memo("GroupTitle", 0, 2, 718, 18, '[%s."%s"]' % (dataset, group), bold=True, size=10,
                            stretch="text")]
        # Each group of one currency has its heading, as in the workbook:
        # the group's name heads its rows in every currency it has.
        bands.append(fr3_band("TfrxGroupHeader", "GroupHeader1", 130, 0 if currency else 22,
                              [] if currency else heading,
                              ' Condition="%s.&quot;%s&quot;"' % (dataset, group)
                              + ('' if currency else ' Stretched="True"')))
        if currency:
            bands.append(fr3_band("TfrxGroupHeader", "GroupHeader2", 154, 22, heading,
                                  ' Condition="%s.&quot;%s&quot;" Stretched="True"' % (dataset, currency)))
    bands.append(fr3_band("TfrxMasterData", "MasterData1", 180, 18, cells,
                          ' DataSet="%s" DataSetName="%s" RowCount="0" Stretched="True"' % (dataset, dataset)))
    if group:
        in_currency = ', [%s."%s"]' % (dataset, currency) if currency else ""
        bands.append(fr3_band("TfrxGroupFooter", "GroupFooter1", 200, 20, [
            fr3_memo("GroupTotal", 0, 0, first_sum, 18,
                     'Итого по группе «[%s."%s"]»%s:' % (dataset, group, in_currency),
                     bold=True, size=9, align="haRight", stretch="text")] + sums("GroupSum"),
            ' Stretched="True"'))
    if totals:
        # One line per currency, its count and sums; the summary below counts
        # the rows alone, since amounts of two currencies make no sum.
        bands.append(fr3_band("TfrxMasterData", "MasterData2", 215, 20, [
            fr3_memo("CurrencyTotal", 0, 0, first_sum, 18, 'Всего, [%s."CURRENCY"] ([%s."N"]):' % (totals, totals),
                     bold=True, size=10, align="haRight", stretch="text")] +
            [fr3_memo("CurrencySum%d" % n, sum(c[2] for c in columns[:n]), 0, width, 18,
                      '[%s."%s"]' % (totals, name), bold=True, size=9, align="haRight", frame=15, fmt="money",
                      stretch=True)
             for n, (caption, name, width, kind) in enumerate(columns) if kind == "money"],
            ' DataSet="%s" DataSetName="%s" RowCount="0" Stretched="True"' % (totals, totals)))
    bands.append(fr3_band("TfrxReportSummary", "ReportSummary1", 240, 40, [
        fr3_memo("Total", 0, 0, first_sum, 18, "Всего %s: [COUNT(MasterData1)]" % counted, bold=True, size=10,
                 align="haRight", stretch="text")] + ([] if totals else sums("TotalSum")), ' Stretched="True"'))
    bands.append(fr3_band("TfrxPageFooter", "PageFooter1", 280, 20, [
        fr3_memo("PageNumber", 0, 2, 718, 16, "Страница [Page#] из [TotalPages#]", size=8, align="haCenter")]))
    return fr3_layout(title, bands)


def policy_layout():
    """The contract's policy: its data, its insured object, its risks with
    their premiums and their sum, its covers with their limits."""
    form = "dsCurrentForm"
    # The insured object's form inside the contract's gives its row as a
    # data set of its own: a vehicle or real estate, the other is absent.
    vehicle, estate = "dsDynamicLinkOBJECT_ID_To_VEHICLES", "dsDynamicLinkOBJECT_ID_To_REAL_ESTATE"
    # Every amount of the policy is in the contract's currency. The form's
    # row holds the currency's key, as it holds every link; its name comes
    # from the book of currencies, for the key the form shows now.
    currency = "[GetFieldByLink('CURRENCIES','CURRENCY_NAME',<%s.\"CURRENCY_ID\">,0,0)]" % form
    bands = [
        # Names and notes of any length wrap onto the lines they need; what
        # stands below them moves down.
        fr3_band("TfrxReportTitle", "ReportTitle1", 0, 150, [
            fr3_memo("Title", 0, 0, 718, 28, 'Страховой полис № [%s."NUMBER"]' % form, bold=True, size=16,
                     align="haCenter"),
            fr3_memo("ClientCaption", 0, 40, 200, 18, "Страхователь:", bold=True),
            fr3_memo("Client", 200, 40, 518, 18, '[%s."CLIENT_NAME"]' % form, stretch="text"),
            fr3_memo("SignedCaption", 0, 60, 200, 18, "Дата заключения:", bold=True),
            fr3_memo("Signed", 200, 60, 518, 18, '[%s."SIGNED_AT"]' % form, fmt="date"),
            fr3_memo("TermCaption", 0, 80, 200, 18, "Срок действия:", bold=True),
            fr3_memo("Term", 200, 80, 518, 18, 'с [%s."STARTS_AT"] по [%s."ENDS_AT"]' % (form, form)),
            fr3_memo("PremiumCaption", 0, 100, 200, 18, "Премия по договору:", bold=True),
            fr3_memo("Premium", 200, 100, 518, 18, '[%s."PREMIUM"] %s' % (form, currency), fmt="money"),
            # The notes stand last: however many lines they take, nothing of
            # the title stands under them.
            fr3_memo("ScanCaption", 0, 120, 200, 18, "Примечания:", bold=True),
            fr3_memo("Notes", 200, 120, 518, 18, '[%s."NOTES"]' % form, stretch="text")],
                 ' Stretched="True"'),
        fr3_band("TfrxPageHeader", "PageHeader1", 160, 20, [
            fr3_memo("Company", 0, 0, 718, 18, "АО «Страховая компания Ворн» — страховой полис", size=8)]),
        fr3_band("TfrxMasterData", "MasterData3", 182, 22, [
            fr3_memo("VehicleCaption", 0, 2, 200, 18, "Объект страхования:", bold=True),
            fr3_memo("Vehicle", 200, 2, 518, 18,
                     'транспортное средство [%s."MAKE"] [%s."MODEL"], госномер [%s."PLATE"], '
                     '[%s."MADE_YEAR"] года выпуска' % (vehicle, vehicle, vehicle, vehicle), stretch=True)],
                 ' DataSet="%s" DataSetName="%s" RowCount="0" Stretched="True"' % (vehicle, vehicle)),
        fr3_band("TfrxMasterData", "MasterData4", 186, 22, [
            fr3_memo("EstateCaption", 0, 2, 200, 18, "Объект страхования:", bold=True),
            fr3_memo("Estate", 200, 2, 518, 18,
                     'недвижимость: [%s."ADDRESS"], площадь [%s."AREA"] кв. м' % (estate, estate), stretch=True)],
                 ' DataSet="%s" DataSetName="%s" RowCount="0" Stretched="True"' % (estate, estate)),
        # Each table's heading stands clear above its columns' captions, in
        # a box tall enough for its letters' tails.
        fr3_band("TfrxHeader", "Header1", 190, 56, [
            fr3_memo("RisksTitle", 0, 8, 718, 22, "Риски", bold=True, size=11),
            fr3_memo("RiskHead0", 0, 34, 278, 22, "Вид риска", bold=True, size=9, frame=15, stretch=True),
            fr3_memo("RiskHead1", 278, 34, 160, 22, "Страховая сумма", bold=True, size=9, align="haRight",
                     frame=15, stretch=True),
            fr3_memo("RiskHead2", 438, 34, 120, 22, "Тариф, %", bold=True, size=9, align="haRight", frame=15,
                     stretch=True),
            fr3_memo("RiskHead3", 558, 34, 160, 22, "Премия риска", bold=True, size=9, align="haRight",
                     frame=15, stretch=True)]),
        fr3_band("TfrxMasterData", "MasterData1", 250, 20, [
            fr3_memo("Risk0", 0, 0, 278, 20, '[dsCONTRACT_RISKS."RISK_KIND"]', size=9, frame=15, stretch=True),
            fr3_memo("Risk1", 278, 0, 160, 20, '[dsCONTRACT_RISKS."INSURED_AMOUNT"]', size=9, align="haRight",
                     frame=15, fmt="money", stretch=True),
            fr3_memo("Risk2", 438, 0, 120, 20, '[dsCONTRACT_RISKS."TARIFF"]', size=9, align="haRight", frame=15,
                     fmt="rate", stretch=True),
            fr3_memo("Risk3", 558, 0, 160, 20, '[dsCONTRACT_RISKS."PREMIUM"]', size=9, align="haRight",
                     frame=15, fmt="money", stretch=True)],
                 ' DataSet="dsCONTRACT_RISKS" DataSetName="dsCONTRACT_RISKS" RowCount="0" Stretched="True"'),
        fr3_band("TfrxFooter", "Footer1", 280, 22, [
            fr3_memo("RisksTotal", 0, 0, 558, 20, "Итого премия по рискам, %s:" % currency, bold=True, size=9, align="haRight",
                     stretch=True),
            fr3_memo("RisksSum", 558, 0, 160, 20, '[SUM(<dsCONTRACT_RISKS."PREMIUM">,MasterData1)]', bold=True,
                     size=9, align="haRight", frame=15, fmt="money", stretch=True)]),
        fr3_band("TfrxHeader", "Header2", 310, 56, [
            fr3_memo("CoversTitle", 0, 8, 718, 22, "Покрытия", bold=True, size=11),
            fr3_memo("CoverHead0", 0, 34, 558, 22, "Покрытие", bold=True, size=9, frame=15, stretch=True),
            fr3_memo("CoverHead1", 558, 34, 160, 22, "Лимит", bold=True, size=9, align="haRight", frame=15,
                     stretch=True)]),
        fr3_band("TfrxMasterData", "MasterData2", 370, 20, [
            fr3_memo("Cover0", 0, 0, 558, 20, '[dsRISK_COVERS."COVER_NAME"]', size=9, frame=15, stretch=True),
            fr3_memo("Cover1", 558, 0, 160, 20, '[dsRISK_COVERS."COVER_AMOUNT"]', size=9, align="haRight",
                     frame=15, fmt="money", stretch=True)],
                 ' DataSet="dsRISK_COVERS" DataSetName="dsRISK_COVERS" RowCount="0" Stretched="True"'),
        fr3_band("TfrxFooter", "Footer2", 400, 22, [
            fr3_memo("CoversTotal", 0, 0, 558, 20, "Итого лимит покрытий, %s:" % currency, bold=True, size=9, align="haRight",
                     stretch=True),
            fr3_memo("CoversSum", 558, 0, 160, 20, '[SUM(<dsRISK_COVERS."COVER_AMOUNT">,MasterData2)]', bold=True,
                     size=9, align="haRight", frame=15, fmt="money", stretch=True)]),
        fr3_band("TfrxReportSummary", "ReportSummary1", 440, 60, [
            fr3_memo("Signature", 0, 20, 718, 18, "Страховщик ____________________    Страхователь ____________________",
                     size=9)]),
        fr3_band("TfrxPageFooter", "PageFooter1", 520, 20, [
            fr3_memo("PageNumber", 0, 2, 718, 16, "Страница [Page#] из [TotalPages#]", size=8, align="haCenter")]),
    ]
    return fr3_layout("Страховой полис", bands)


def name_record(name, sheet, link, first_row, last_row, first_col, last_col, builtin=False):
    """A NAME record of an ".xls" over one area of the sheet that the
    EXTERNSHEET entry link names; sheet is 0 for a name of the book, else
    the sheet's number from 1."""
    rpn = struct.pack("<BHHHHH", 0x3B, link, first_row, last_row, first_col, last_col)
    encoded = bytes((ord(name),)) if builtin else name.encode("latin-1")
    data = struct.pack("<HBBHHHBBBB", 0x20 if builtin else 0, 0, len(encoded), len(rpn), 0, sheet, 0, 0, 0, 0)
    data += b"\0" + encoded + rpn
    return struct.pack("<HH", 0x0018, len(data)) + data


def workbook_layout(path, title, heading, dataset, columns, card=None, card_dataset=None, group=None,
                    currency=None, totals=None, count=None):
    """An ".xls" layout: a merged bold title, an optional card of one-row
    fields, bold bordered column headers, one tagged row repeated per row of
    the data set, and a row of sums of its money columns below. columns are
    (caption, field, width in characters, kind: "text", "date", "money").
    group (master data set, its field) groups the rows as the PDF does: the
    range "__master__" repeats a heading, the rows of the data set that
    follow the master's row (the range "__dataset__" inside it) and their
    subtotals per master row; the total under all of them counts and sums
    the rows, and the column headers stand on every printed page. currency
    names the master's field of its rows' currency, shown beside the group's
    name in its subtotal; totals, a data set of a row per currency
    (CURRENCY, N and the money columns), gives the totals per currency
    below. count (the tag of the rows' count, the words of what they are)
    ends the sheet with "Всего <words>: N", as the PDF ends; the count is
    the run's, not a formula over the groups' rows, so that a run that
    found nothing has no empty group left to refer to."""
    import xlwt
    names = []

    class NamedBook(xlwt.Workbook):
        """xlwt writes no defined names: they follow its link table."""

        def _Workbook__all_links_rec(self):
            return xlwt.Workbook._Workbook__all_links_rec(self) + b"".join(names)

    book = NamedBook(encoding="utf-8")
    sheet = book.add_sheet("Отчет")
    if group or totals:
        book.setup_ownbook()
        refs = book._Workbook__sheet_refs
        link = refs[(book._ownbook_supbookx, 0, 0)] = len(refs)
    border = "borders: left thin, right thin, top thin, bottom thin"
    title_style = xlwt.easyxf("font: bold on, height 280; align: horiz center, vert center")
    head_style = xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour gray25; "
                             "align: horiz center, vert center, wrap on; " + border)
    label_style = xlwt.easyxf("font: bold on")
    # Money is grouped by thousands as the reader's spreadsheet groups them
    # ("1 660 500,00" in a Russian one); a space in the format would be a
    # literal one.
    styles = {"text": xlwt.easyxf(border),
              "date": xlwt.easyxf(border + "; align: horiz center", num_format_str="DD.MM.YYYY"),
              "money": xlwt.easyxf(border, num_format_str="#,##0.00")}
    total_style = xlwt.easyxf("font: bold on; " + border, num_format_str="#,##0.00")
    last = len(columns) - 1
    sheet.write_merge(0, 0, 0, last, title, title_style)
    sheet.row(0).height_mismatch = True
    sheet.row(0).height = 480
    row = 1
    if heading:
        sheet.write_merge(1, 1, 0, last, heading, xlwt.easyxf("align: horiz center; font: italic on"))
        row = 2
    row += 1
    for caption, name, kind in card or []:
        sheet.write(row, 0, caption, label_style)
        # The card's values stand left under one another, without the
        # table's borders.
        sheet.write_merge(row, row, 1, last, "<#%s.%s>" % (card_dataset, name),
                          xlwt.easyxf("align: horiz left", num_format_str="DD.MM.YYYY" if kind == "date" else "General"))
        row += 1
    if card:
        row += 1
        # The card's captions stand in the first column: wide enough for the
        # longest of them in bold.
        longest = max(len(caption) for caption, name, kind in card)
        columns = [(columns[0][0], columns[0][1], max(columns[0][2], longest + 4), columns[0][3])] + columns[1:]
    # A money column holds the largest total of the largest amounts a field
    # keeps, "99 999 999 999,99", in bold: a narrower one shows "###".
    columns = [(caption, name, max(width, 21) if kind == "money" else width, kind)
               for caption, name, width, kind in columns]
    for n, (caption, name, width, kind) in enumerate(columns):
        sheet.write(row, n, caption, head_style)
        sheet.col(n).width = 256 * width
    # The headers wrap: their row has room for two lines, so that a caption
    # wider than its column ("Дата заключения") shows whole.
    sheet.row(row).height_mismatch = True
    sheet.row(row).height = 2 * 255 + 40
    # The printed page has its number at the foot, not the spreadsheet's
    # default of the file's name, which is a temporary one. (xlwt's setters
    # fail on Python 3's strings: the values go in where they would put them.)
    sheet._Worksheet__header_str = ""
    sheet._Worksheet__footer_str = "Страница &P из &N"
    # A table wider than a portrait page is printed across a landscape one,
    # so that its sums stay on the page of their rows.
    if sum(c[2] for c in columns) > 80:
        sheet.portrait = False
        # And as wide as the page, so that a column never goes over to a
        # page of its own, away from its rows' numbers.
        sheet.fit_num_pages = 1
        sheet.fit_width_to_pages = 1
        sheet.fit_height_to_pages = 0
    first_money = min(n for n, c in enumerate(columns) if c[3] == "money")
    letter = lambda n: chr(ord("A") + n)
    headers_row = row
    data_row = row + 1
    if group:
        master, field = group
        # The group's heading, as the PDF's: its name in bold above its rows.
        sheet.write_merge(row + 1, row + 1, 0, last, "<#%s.%s>" % (master, field),
                          xlwt.easyxf("font: bold on, height 220; align: vert center"))
        sheet.row(row + 1).height_mismatch = True
        sheet.row(row + 1).height = 360
        data_row = row + 2
    for n, (caption, name, width, kind) in enumerate(columns):
        sheet.write(data_row, n, "<#%s.%s>" % (dataset, name), styles[kind])
    total_row = data_row + 1
    if group:
        # Subtotals are SUBTOTAL, which the total below skips in its range
        # over every group's rows.
        subtotal_row = data_row + 1
        label_style = xlwt.easyxf("font: bold on; align: horiz right; " + border)
        in_currency = ", <#%s.%s>" % (master, currency) if currency else ""
        sheet.write_merge(subtotal_row, subtotal_row, 0, first_money - 1,
                          "Итого по группе «<#%s.%s>»%s:" % (master, field, in_currency), label_style)
        for n, (caption, name, width, kind) in enumerate(columns):
            if kind == "money":
                sheet.write(subtotal_row, n, xlwt.Formula("SUBTOTAL(9,%s%d:%s%d)" % (
                    letter(n), data_row + 1, letter(n), data_row + 1)), total_style)
            elif n > first_money:
                sheet.write(subtotal_row, n, "", total_style)
        total_row = subtotal_row + 1
        names.append(name_record("__%s__" % master, 0, link, data_row - 1, subtotal_row, 0, last))
        names.append(name_record("__%s__" % dataset, 0, link, data_row, data_row, 0, last))
        names.append(name_record("\x07", 1, link, headers_row, headers_row, 0, 255, builtin=True))
        # On the screen the headers stay in sight over the rows scrolled.
        sheet.panes_frozen = True
        sheet.horz_split_pos = headers_row + 1
        sheet.horz_split_first_visible = headers_row + 1
        if not count:
            money = letter(first_money)
            sheet.write_merge(total_row, total_row, 0, first_money - 1, xlwt.Formula(
                '"Всего ("&SUBTOTAL(2,%s%d:%s%d)&"):"' % (money, data_row + 1, money, data_row + 1)), label_style)
    elif first_money > 0 and not totals:
        sheet.write_merge(total_row, total_row, 0, first_money - 1, "Итого", total_style)
    for n, (caption, name, width, kind) in enumerate(columns):
        if kind == "money" and not totals:
            function = "SUBTOTAL(9," if group else "SUM("
            sheet.write(total_row, n, xlwt.Formula("%s%s%d:%s%d)" % (
                function, letter(n), data_row + 1, letter(n), data_row + 1)), total_style)
        elif (n > first_money or kind == "money") and ((group and not count) or not totals):
            sheet.write(total_row, n, "", total_style)
    last_row = total_row if (group and not count) or not totals else total_row - 1
    if totals:
        # A row per currency under the rows: its count and its sums, as the
        # data set of the run gives them.
        currency_row = last_row + 1
        sheet.write_merge(currency_row, currency_row, 0, first_money - 1,
                          "Всего, <#%s.CURRENCY> (<#%s.N>):" % (totals, totals),
                          xlwt.easyxf("font: bold on; align: horiz right; " + border))
        for n, (caption, name, width, kind) in enumerate(columns):
            if kind == "money":
                sheet.write(currency_row, n, "<#%s.%s>" % (totals, name), total_style)
            elif n > first_money:
                sheet.write(currency_row, n, "", total_style)
        names.append(name_record("__%s__" % totals, 0, link, currency_row, currency_row, 0, last))
        last_row = currency_row
    if count:
        tag, words = count
        sheet.write_merge(last_row + 1, last_row + 1, 0, first_money - 1, "Всего %s: %s" % (words, tag),
                          xlwt.easyxf("font: bold on; align: horiz right"))
    book.save(path)


# A policy's number stands clear of its cell's edges: its column has room
# for "АЛ-000000" and the cell's margins.
# "заключения" stands whole on its own line of the header.
CONTRACT_COLUMNS = [("Номер полиса", "NUMBER", 16, "text"), ("Страхователь", "CLIENT_NAME", 32, "text"),
                    ("Дата заключения", "SIGNED_AT", 19, "date"), ("Окончание", "ENDS_AT", 16, "date"),
                    ("Регион", "REGION", 25, "text"), ("Премия", "PREMIUM", 16, "money"),
                    ("Валюта", "CURRENCY", 16, "text")]
PAYMENT_COLUMNS = [("Номер полиса", "NUMBER", 16, "text"), ("Страхователь", "CLIENT_NAME", 36, "text"),
                   ("Филиал", "BRANCH", 24, "text"), ("Вид платежа", "PAYMENT_KIND", 20, "text"),
                   ("Дата платежа", "PAID_AT", 16, "date"), ("Сумма", "AMOUNT", 16, "money"),
                   ("Валюта", "CURRENCY", 16, "text")]
# A status ("На рассмотрении") stands on one line of its cell.
CLAIM_COLUMNS = [("Номер", "CLAIM_NUMBER", 14, "text"), ("Статус", "CLAIM_STATUS", 22, "text"),
                 ("Договор", "CONTRACT", 40, "text"), ("Дата события", "EVENT_DATE", 16, "date"),
                 ("Заявлено", "CLAIM_AMOUNT", 16, "money"), ("Выплачено", "PAID", 16, "money"),
                 ("Валюта", "CURRENCY", 16, "text")]
CLIENT_CONTRACT_COLUMNS = [("Номер полиса", "NUMBER", 16, "text"), ("Дата заключения", "SIGNED_AT", 16, "date"),
                           ("Окончание", "ENDS_AT", 16, "date"), ("Филиал", "BRANCH", 26, "text"),
                           ("Премия", "PREMIUM", 18, "money"), ("Валюта", "CURRENCY", 16, "text")]
CLIENT_CARD = [("Клиент", "NAME", "text"), ("ИИН / БИН", "TAX_NUMBER", "text"),
               ("Дата рождения / регистрации", "BIRTH_DATE", "date"), ("Адрес", "ADDRESS", "text"),
               ("Телефон", "PHONE", "text"), ("Регион", "REGION", "text"), ("Филиал", "BRANCH", "text")]


def write_report_layouts(world):
    folder = os.path.join(world.root, "qubrix", "layouts")
    os.makedirs(folder, exist_ok=True)
    lists = {
        TPL_CONTRACTS: ("Договоры за период", "Contracts", CONTRACT_COLUMNS, "REGION", "договоров"),
        TPL_PAYMENTS: ("Платежи за месяц", "Payments", PAYMENT_COLUMNS, "BRANCH", "платежей"),
        TPL_CLAIMS: ("Убытки и выплаты по статусам", "Claims", CLAIM_COLUMNS, "CLAIM_STATUS", "страховых случаев"),
    }
    # The workbooks whose rows are grouped as their PDF's: (master data set,
    # the data set of the rows that follow it).
    workbook_groups = {TPL_CONTRACTS: ("ContractRegions", "RegionContracts"),
                       TPL_PAYMENTS: ("PaymentBranches", "BranchPayments"),
                       TPL_CLAIMS: ("ClaimStatuses", "StatusClaims")}
    # The lists of amounts in the contracts' currencies: their totals per
    # currency, a data set of a row per currency.
    currency_totals_of = {TPL_CONTRACTS: "ContractCurrencies", TPL_PAYMENTS: "PaymentCurrencies",
                          TPL_CLAIMS: "ClaimCurrencies"}
    # Under its title each report says what it was run for.
    for tid, (title, dataset, columns, group, counted) in lists.items():
        grouping = workbook_groups.get(tid)
        totals = currency_totals_of.get(tid)
        currency = "CURRENCY" if totals else None
        workbook_layout(os.path.join(folder, "%d.xls" % tid), title, "<#RunFor.RUN_FOR>",
                        grouping[1] if grouping else dataset, columns,
                        group=(grouping[0], group) if grouping else None, currency=currency, totals=totals,
                        count=("<#RunFor.N>", counted))
        world.text("qubrix/layouts/%d.fr3" % tid,
                   fr3_list(title, dataset, [c for c in columns], group, subtitle='[RunFor."RUN_FOR"]',
                            currency=currency, totals=totals, counted=counted))
    workbook_layout(os.path.join(folder, "%d.xls" % TPL_CLIENT_CARD), "Карточка клиента", None,
                    "ClientContracts", CLIENT_CONTRACT_COLUMNS, CLIENT_CARD, "Client", totals="ClientCurrencies",
                    count=("<#Client.N>", "договоров"))
    # The template editor fetches a template's layout as its TEMPLATE_BODY.
    bodies = os.path.join(world.root, "blobs", "QB_TEMPLATES", "TEMPLATE_BODY")
    os.makedirs(bodies, exist_ok=True)
    for tid in lists.keys() | {TPL_CLIENT_CARD}:
        with open(os.path.join(folder, "%d.xls" % tid), "rb") as layout, \
                open(os.path.join(bodies, str(tid)), "wb") as body:
            body.write(layout.read())
    world.text("qubrix/layouts/%d.fr3" % TPL_CLIENT_CARD,
               fr3_list("Карточка клиента", "ClientContracts", CLIENT_CONTRACT_COLUMNS, "BRANCH",
                        subtitle="Договоры клиента", card=CLIENT_CARD, card_dataset="Client", currency="CURRENCY",
                        totals="ClientCurrencies", counted="договоров"))


def write_reports(world):
    world.text("qubrix/sqlite-world",
               "The test server runs the report templates' SQL over an SQLite copy of tables/.\n")
    templates, sqls, bodies, parameters, roles = [], [], [], [], []
    for (tid, name, description, category, template_sqls, template_parameters) in TEMPLATES:
        templates.append((tid, name, 0, "2", description, 1, category, TEMPLATE_CATEGORIES[category - 1][1], 1))
        for sql_id, order, sql_name, text, *link in template_sqls:
            key = tid * 100 + sql_id
            master, link_field, master_field = link or (0, None, None)
            sqls.append((key, tid, sql_id, order, 1, master, link_field, sql_name, master_field))
            bodies.append((key, text))
        for (pid, kind, caption, pname, sql_id, directory, key_field, shown, dont_ask) in template_parameters:
            parameters.append((tid * 100 + pid, tid, tid * 100 + sql_id if sql_id else None, pid, kind + 1,
                               sql_id, caption, pname, None, PARAMETER_DEFAULTS.get((tid, pname)),
                               directory, None, key_field, shown, dont_ask))
        for role in TEMPLATE_ROLES[tid]:
            roles.append((tid * 10 + role, tid, role))
    world.write("tables/QB_TEMPLATES.tsv", "The report templates, kept in the row format (Template_Version 2); "
                "their layouts are qubrix/layouts/<id>.xls and .fr3.",
                ["QB_TEMPLATE_ID:float", "TEMPLATE_NAME:widestring(255):Название", "LIVE_TIME:integer",
                 "Template_Version:string(10)", "Template_Description:widestring(255):Описание",
                 "TEMPLATE_TYPE_ID:float", "TEMPLATE_CATEGORY_ID:float",
                 "TEMPLATE_CATEGORY:widestring(100):Категория", "Template_revision:float"], templates)
    world.write("tables/QB_TEMPLATE_SQLS.tsv", "The SQL data sets of the templates; texts in blobs/.",
                ["QB_TEMPLATE_SQL_ID:float", "QB_TEMPLATE_ID:float", "SQL_ID:float", "SQL_ORDER:float",
                 "SQL_TYPE_ID:float", "MASTER_SQL_ID:float", "LINK_FIELD_NAME:string(40)",
                 "SQL_NAME:widestring(255)", "MASTER_LINK_FIELD_NAME:string(40)"], sqls)
    world.write("blobs/QB_TEMPLATE_SQLS.tsv", "The SQL texts of the templates' data sets.",
                ["QB_TEMPLATE_SQL_ID:float", "BODY:memo"], bodies)
    world.write("tables/QB_TEMPLATE_PARAMETERS.tsv", "The templates' parameters; types stored shifted by one.",
                ["QB_TEMPLATE_PARAMETER_ID:float", "QB_TEMPLATE_ID:float", "QB_TEMPLATE_SQL_ID:float",
                 "PARAMETER_ID:float", "PARAMETER_TYPE_ID:float", "SQL_ID:float",
                 "PARAMETER_CAPTION:widestring(255)", "PARAMETER_NAME:string(20)", "FIELD_FORMAT:string(15)",
                 "DEFAULT_VALUE:widestring(500)", "DIRECTORY_ID:float", "DIRECTORY_LIST_FIELDS:string(1000)",
                 "SQL_KEY_FIELD:string(50)", "SQL_DISPLAY_FIELDS:string(255)", "DONT_ASK_FROM_BROWSER_BOOL:integer"],
                parameters)
    world.write("tables/TEMPLATES_ROLES.tsv", "The roles that may run each template.",
                ["TEMPLATE_ROLE_ID:float", "QB_TEMPLATE_ID:float", "ROLE_ID:float"], roles)
    world.write("tables/TEMPLATE_CATEGORIES.tsv", "The categories of report templates.",
                ["TEMPLATE_CATEGORY_ID:float:Код", "TEMPLATE_CATEGORY:widestring(100):Категория отчетов"],
                TEMPLATE_CATEGORIES)
    world.write("directories/mddirTEMPLATE_CATEGORIES.tsv", "The categories of report templates.",
                ["TEMPLATE_CATEGORY_ID:float:Код", "TEMPLATE_CATEGORY:widestring(100):Категория отчетов"],
                TEMPLATE_CATEGORIES)
    world.write("tables/SYSTEM_SETTINGS.tsv", "System settings: every report run is kept in the archive.",
                ["SYSTEM_SETTING_ID:float", "SYSTEM_SETTING:widestring(100):Настройка",
                 "SYSTEM_SETTING_VALUE:widestring(200):Значение"], [(1, "SAVE_REPORT_TO_ARCHIVE", "SAVE")])
    # The reference books report parameters fetch from the report service.
    world.write("qubrix/directories.tsv", "Reference books offered to report parameters.",
                ["DIRECTORY_NAME:string(40)", "CAPTION:widestring(100)", "PRIMARY_KEY_COLUMN:string(40)"],
                [("BRANCHES", "Филиалы", "BRANCH_ID"), ("CLIENTS", "Клиенты", "CLIENT_ID")])
    clients = []
    with open(os.path.join(world.root, "tables", "CLIENTS.tsv"), encoding="utf-8") as rows:
        for line in rows:
            if line.startswith("#") or line.startswith("CLIENT_ID"):
                continue
            cells = line.rstrip("\n").split("\t")
            clients.append((int(cells[0]), cells[1], cells[4], cells[3], cells[11]))
    # Beside the name what tells two clients of one name apart: the tax
    # number, the date of birth or registration and the branch.
    world.write("qubrix/directory_CLIENTS.tsv", "Clients for report parameters.",
                ["CLIENT_ID:float", "NAME:widestring(200):ФИО / наименование", "TAX_NUMBER:string(12):ИИН / БИН",
                 "BIRTH_DATE:date:Дата рождения / регистрации", "BRANCH:widestring(100):Филиал"], clients)

    layouts, layout_bodies, conditions = [], [], []
    for (lid, table, name, template, layout_conditions) in TABLE_REPORTS:
        # A printer layout shows by the name of its file, as it was loaded.
        layouts.append((lid, table, name, template or None, None if template else "policy.fr3"))
        if not template:
            layout_bodies.append((lid, policy_layout()))
        for (fid, comparison, kind, value) in layout_conditions:
            conditions.append((len(conditions) + 1, lid, fid, comparison, kind, value))
    world.write("tables/TABLES_REPORTS.tsv", "Print layouts of tables: the policy of a contract in force, "
                "the workbook card of a client (report template %d)." % TPL_CLIENT_CARD,
                ["Table_Report_ID:float", "Table_ID:float", "Table_Report:widestring(200):Название макета",
                 "QB_Template_ID:float", "File_Name:string(100):Имя файла"], layouts)
    world.write("blobs/TABLES_REPORTS.tsv", "The printer layouts of the print layouts.",
                ["Table_Report_ID:float", "Table_Report_Body:memo"], layout_bodies)
    world.write("tables/TABLES_REPORTS_CONDITIONS.tsv",
                "A contract's policy is offered while the contract is in force on the day of the print.",
                ["Table_Report_Condition_ID:float", "Table_Report_ID:float", "Table_Field_ID:float",
                 "Comparison_Operator_ID:integer", "Value_Data_Type_ID:float", "Value:widestring(200)"], conditions)
    write_report_layouts(world)


# ---- administration: its forms, their books and their demo rows ------------
#
# Kept apart from the rest: describe_administration() adds the tables, fields,
# references, books and menu items the administration forms read before the
# description is written; write_administration() writes their rows. Each
# administration form of the menu opens on rows worth looking at: a trigger
# with a body and parameters, a role with actions and a filter condition,
# users with allowed addresses, two sessions, audit settings for contracts.

T_SYSTEM_TRIGGERS_PARAMETERS, T_SYSTEM_TRIGGERS_ROLES, T_TABLES_REFERENCES, T_DIRECTORIES = 82, 83, 84, 85
T_SYSTEM_TRIGGER_TYPES, T_AUDIT_SETTINGS, T_ACTIONS_TYPES, T_ACTION_CONDITIONS_TYPES = 86, 97, 106, 107
T_USERS_LEGAL_ADDRESSES, T_CONNECTING_TYPES, T_SECRECY_STAMPS, T_COMPARISON_OPERATORS = 137, 138, 139, 153
T_TABLES_TO_EXPORT, T_SETTLEMENTS, T_EXTERNAL_REPORTS = 160, 170, 175
T_TABLES_FIELDS, T_RECORD_PREVIEW_FIELDS, T_TABLES_FIELDS_GROUPS, T_DATA_TYPES = 5110, 5111, 5112, 5113
T_INPUT_CHECKING_FIELDS = 87
# The fields whose change runs an input check, as the trigger editor lists
# them: (id, trigger, field id, field caption); the description's own book
# (mdINPUT_CHECKING_FIELDS) holds the same pairs.
INPUT_CHECKING_FIELDS = [(1, 9002, 106, "Регион"), (2, 9003, 311, "Премия")]

# The system triggers: (id, table, the text its button, menu item and
# messages show (System_Trigger), its name (SYSTEM_TRIGGER_NAME), type,
# picture, button location, bound field). The prolongation is a button of
# the contracts' list with a picture of its own.
SYSTEM_TRIGGERS = [(9001, T_CONTRACTS, "Проверка договора", "check_contract", 9, None, None, None),
                   (9002, T_CLIENTS, "Проверка региона", "check_region", 8, None, None, 106),
                   (9003, T_CONTRACTS, "Проверка премии", "check_premium", 2, None, None, 311),
                   (9010, T_CONTRACTS, "Продлить договоры", "prolong_contracts", 10, 1, 1, None)]
# Where a trigger's button stands, named as the trigger editor names it; a
# button without a place stands in both.
BUTTON_LOCATIONS = {0: "Браузер и форма редактирования", 1: "Браузер", 2: "Форма редактирования"}
# The pictures of buttons and menu items: (id, file, name, colour of its sign).
SYSTEM_PICTURES = [(1, "prolong.png", "Продление", (46, 125, 50)), (2, "print.png", "Печать", (21, 101, 192)),
                   (3, "check.png", "Проверка", (198, 40, 40))]

# The record forms of the administration's tables (FORMS_TABLES).
ADMIN_FORMS = [(T_TABLES, "TfrmTable"), (T_SYSTEM_TRIGGERS, "TfrmSystemTrigger"), (T_ROLES, "TfrmRole"),
               (T_USERS, "TfrmUser"), (150, "TfrmTableReport")]
# How the administration's records show in links and drop-down lists.
ADMIN_PREVIEWS = []

SYSTEM_TRIGGER_TYPES = [(1, "Сохранение записи"), (2, "Выход из поля"), (4, "Открытие формы"),
                        (5, "Проверка ввода"), (8, "Изменение поля"), (9, "Перед сохранением"),
                        (10, "Кнопка пользователя"), (12, "Пункт меню")]
DATA_TYPES = [(1, "Строка"), (2, "Текст"), (3, "Дата"), (4, "Дата и время"), (5, "Целое число"),
              (6, "Число или ссылка"), (7, "Да / нет"), (8, "Файл")]
ACTIONS_TYPES = [(1, "Просмотр"), (2, "Создание"), (3, "Изменение"), (4, "Удаление"), (5, "Объединение"),
                 (6, "Поиск по всем полям"), (7, "Выгрузка в Excel")]
ACTION_CONDITIONS_TYPES = [(1, "Равно"), (2, "Не равно"), (3, "Больше"), (4, "Меньше"), (5, "Заполнено")]
COMPARISON_OPERATORS = [(1, ">"), (2, "<"), (3, ">="), (4, "<="), (5, "="), (6, "<>")]
# A new user's card offers 4 and asks for a password: 4 is the password logon.
CONNECTING_TYPES = [(1, "Сертификат"), (2, "Доменная учётная запись"), (4, "Пароль")]
SECRECY_STAMPS = [(1, "Для служебного пользования"), (2, "Конфиденциально")]
SETTLEMENTS = [(1, None, "Алматинская область", 1), (2, 1, "Талдыкорган", 2), (3, 1, "Каскелен", 2),
               (4, None, "Акмолинская область", 1), (5, 4, "Кокшетау", 2), (6, 4, "Степногорск", 2),
               (7, None, "Город Алматы", 1), (8, None, "Город Астана", 1)]
EXTERNAL_REPORTS = [(1, "Сводка по договорам филиала", "libvorn_demo_report.so", "RunReport", "ReportSettings", 1),
                    (2, "Реестр выплат для бухгалтерии", "libvorn_demo_report.so", "RunPayouts", "ReportSettings", 1)]


def describe_administration():
    TABLES.extend([
        (T_SYSTEM_TRIGGERS_PARAMETERS, "SYSTEM_TRIGGERS_PARAMETERS", "Параметры системных триггеров",
         "SYSTEM_TRIGGER_PARAMETER_ID", 0, 1, 1, 1, 0, 0),
        (T_SYSTEM_TRIGGERS_ROLES, "SYSTEM_TRIGGERS_ROLES", "Роли системных триггеров", "SYSTEM_TRIGGER_ROLE_ID",
         0, 1, 1, 1, 0, 0),
        (T_TABLES_REFERENCES, "TABLES_REFERENCES", "Связи таблиц", "TABLE_REFERENCE_ID", 0, 1, 1, 1, 0, 0),
        (T_DIRECTORIES, "DIRECTORIES", "Справочники", "DIRECTORY_ID", 0, 1, 1, 1, 1, 0),
        (T_SYSTEM_TRIGGER_TYPES, "SYSTEM_TRIGGER_TYPES", "Типы системных триггеров", "SYSTEM_TRIGGER_TYPE_ID",
         0, 0, 0, 0, 1, 0),
        (T_AUDIT_SETTINGS, "AUDIT_SETTINGS", "Настройки аудита", "AUDIT_SETTING_ID", 0, 1, 1, 1, 0, 0),
        (T_ACTIONS_TYPES, "ACTIONS_TYPES", "Виды действий", "ACTION_TYPE_ID", 0, 0, 0, 0, 1, 0),
        (T_ACTION_CONDITIONS_TYPES, "ACTION_CONDITIONS_TYPES", "Виды условий", "ACTION_CONDITION_TYPE_ID",
         0, 0, 0, 0, 1, 0),
        (T_USERS_LEGAL_ADDRESSES, "USERS_LEGAL_ADDRESSES", "Разрешенные адреса пользователей",
         "USER_LEGAL_ADDRESS_ID", 0, 1, 1, 1, 0, 0),
        (T_CONNECTING_TYPES, "CONNECTING_TYPES", "Типы соединения", "CONNECTING_TYPE_ID", 0, 0, 0, 0, 1, 0),
        (T_SECRECY_STAMPS, "SECRECY_STAMPS", "Грифы секретности", "SECRECY_STAMP_ID", 0, 1, 1, 1, 1, 0),
        (T_COMPARISON_OPERATORS, "COMPARISON_OPERATORS", "Операции сравнения", "Comparison_Operator_ID",
         0, 0, 0, 0, 1, 0),
        (T_TABLES_TO_EXPORT, "TABLES_TO_EXPORT", "Экспортируемые таблицы", "TABLE_TO_EXPORT_ID", 0, 1, 1, 1, 0, 0),
        (T_SETTLEMENTS, "SETTLEMENTS", "Населенные пункты", "SETTLEMENT_ID", 1, 1, 1, 1, 1, 0),
        (T_EXTERNAL_REPORTS, "EXTERNAL_REPORTS", "Внешняя отчетность", "EXTERNAL_REPORT_ID", 0, 1, 1, 1, 1, 0),
        (T_TABLES_FIELDS, "TABLES_FIELDS", "Поля таблиц", "TABLE_FIELD_ID", 0, 1, 1, 1, 0, 0),
        (T_RECORD_PREVIEW_FIELDS, "RECORD_PREVIEW_FIELDS", "Поля краткого отображения", "RECORD_PREVIEW_FIELD_ID",
         0, 1, 1, 1, 0, 0),
        (T_TABLES_FIELDS_GROUPS, "TABLES_FIELDS_GROUPS", "Группы полей", "TABLES_FIELDS_GROUP_ID", 0, 1, 1, 1, 0, 0),
        (T_DATA_TYPES, "DATA_TYPES", "Типы данных", "DATA_TYPE_ID", 0, 0, 0, 0, 1, 0),
        (T_INPUT_CHECKING_FIELDS, "INPUT_CHECKING_FIELDS", "Поля проверки ввода", "INPUT_CHECKING_FIELD_ID",
         0, 1, 1, 1, 0, 0),
    ])
    # The tables' list names them by caption, the triggers' list by name and type.
    field(14, T_TABLES, "TABLE_CAPTION", "Название", 1, 100, search=1)
    # Every column of the administration's lists has a caption of its own;
    # the keys and what only the designer reads are not shown.
    for fid, name, caption, kind, visible in [
            (15, "PRIMARY_KEY_FIELD", "Ключевое поле", 1, 1), (16, "SEQUENCE_ID", "Последовательность", 6, 0),
            (17, "TREE_BOOL", "Дерево", 7, 1), (18, "VIRTUAL_BOOL", "Виртуальная", 7, 1),
            (19, "USER_CAN_INSERT_BOOL", "Добавление", 7, 1), (20, "USER_CAN_UPDATE_BOOL", "Изменение", 7, 1),
            (21, "USER_CAN_DELETE_BOOL", "Удаление", 7, 1), (22, "USER_CAN_UNION_BOOL", "Объединение", 7, 1),
            (23, "NEW_AFTER_SAVE_BOOL", "Новая запись после сохранения", 7, 0),
            (24, "LINK_OBJECT_CLASS_ID", "Вид таблицы", 6, 0), (25, "EXT_SEARCH_ENABLED_BOOL", "Расширенный поиск", 7, 0),
            (26, "NOCLOSE_AFTER_SAVE_BOOL", "Не закрывать после сохранения", 7, 0),
            (27, "HISTORY_BOOL", "История", 7, 1), (28, "LANG_RESOURCE_ID", "Текст на языках", 6, 0),
            (29, "BROWSER_REFRESH_TIMEOUT", "Обновление списка, с", 5, 0)]:
        field(fid, T_TABLES, name, caption, kind, 30 if kind == 1 else None, visible=visible)
    field(805, T_SYSTEM_TRIGGERS, "SYSTEM_TRIGGER_NAME", "Имя", 1, 100, search=1)
    for fid, name, caption, kind, size, visible in [
            (806, "TABLE_CAPTION", "Таблица", 1, 100, 1), (807, "SYSTEM_TRIGGER_TYPE", "Тип триггера", 1, 100, 1),
            (808, "PROJECT_NAME", "Проект", 1, 255, 1), (809, "SYSTEM_PICTURE_ID", "Картинка", 6, None, 0),
            (810, "BUTTON_LOCATION", "Расположение кнопки", 6, None, 0),
            (811, "BUTTON_FIELD_ID", "Привязать к", 6, None, 0),
            (812, "SUPPORT_ARRAY_PARAMS_BOOL", "Динамические параметры", 7, None, 0),
            (813, "RECORD_CHANGED_AT", "Последнее изменение", 4, None, 1),
            (814, "BUTTON_LOCATION_NAME", "Место кнопки", 1, 50, 1)]:
        # What the editor shows as the row's own stays editable there.
        field(fid, T_SYSTEM_TRIGGERS, name, caption, kind, size, visible=visible,
              edit=int(name not in ("TABLE_CAPTION", "SYSTEM_TRIGGER_TYPE", "RECORD_CHANGED_AT",
                                    "BUTTON_LOCATION_NAME")))
    # A new field of a table and a new reference book are typed into record
    # forms built from these.
    for fid, name, caption, kind, size, visible, nullable in [
            (511001, "TABLE_FIELD_ID", "Поле", 6, None, 0, 2), (511002, "TABLE_ID", "Таблица", 6, None, 0, 2),
            (511003, "FIELD_NAME", "Имя поля", 1, 30, 1, 1), (511004, "FIELD_CAPTION", "Заголовок", 1, 100, 1, 1),
            (511005, "DATA_TYPE_ID", "Тип данных", 6, None, 1, 1), (511006, "FIELD_SIZE", "Размер", 5, None, 1, 2),
            (511007, "FIELD_PRECISION", "Точность", 5, None, 1, 2),
            (511008, "FIELD_DESCRIPTION", "Описание", 1, 200, 1, 2),
            (511009, "SIMPLE_SEARCH_ENABLED_BOOL", "Простой поиск", 7, None, 1, 2),
            (511010, "FIELD_ORDER_NUMBER", "Порядок", 5, None, 0, 2),
            (511011, "VISIBLE_BOOL", "Видимое", 7, None, 0, 2), (511012, "VIRTUAL_BOOL", "Виртуальное", 7, None, 0, 2),
            (511013, "USER_CAN_EDIT_BOOL", "Редактируемое", 7, None, 0, 2),
            (511014, "PRIMARY_KEY_BOOL", "Ключ", 7, None, 0, 2),
            (511015, "FIELD_NULLABLE_TYPE_ID", "Обязательность", 6, None, 0, 2),
            (511016, "DEFAULT_VALUE", "Значение по умолчанию", 1, 100, 0, 2),
            (511017, "TABLE_ID_FIELD_ID", "Поле таблицы ссылки", 6, None, 0, 2),
            (511018, "DATA_TYPE_ID_FIELD_ID", "Поле типа данных", 6, None, 0, 2)]:
        field(fid, T_TABLES_FIELDS, name, caption, kind, size, visible=visible, key=int(fid == 511001),
              edit=int(fid != 511001), nullable=nullable)
    for fid, name, caption, kind, size, visible, nullable in [
            (8501, "DIRECTORY_ID", "Справочник", 6, None, 0, 2), (8502, "TABLE_ID", "Таблица справочника", 6, None, 1, 1),
            (8503, "DIRECTORY_TYPE_ID", "Вид справочника", 6, None, 0, 2),
            (8504, "CHANGED_AT", "Изменен", 4, None, 0, 2)]:
        field(fid, T_DIRECTORIES, name, caption, kind, size, visible=visible, key=int(fid == 8501),
              edit=int(fid != 8501), nullable=nullable)
    for tid, stem, caption in [(T_SYSTEM_TRIGGER_TYPES, "SYSTEM_TRIGGER_TYPE", "Тип триггера"),
                               (T_ACTIONS_TYPES, "ACTION_TYPE", "Вид действия"),
                               (T_ACTION_CONDITIONS_TYPES, "ACTION_CONDITION_TYPE", "Вид условия"),
                               (T_CONNECTING_TYPES, "CONNECTING_TYPE", "Тип соединения"),
                               (T_SECRECY_STAMPS, "SECRECY_STAMP", "Гриф секретности"),
                               (T_DATA_TYPES, "DATA_TYPE", "Тип данных")]:
        field(tid * 100 + 1, tid, stem + "_ID", caption, 6, visible=0, edit=0, key=1)
        field(tid * 100 + 2, tid, stem, caption, 1, 100, search=1)
        ADMIN_PREVIEWS.append((tid, tid * 100 + 2, None, 1))
    field(8201, T_SYSTEM_TRIGGERS_PARAMETERS, "SYSTEM_TRIGGER_PARAMETER_ID", "Параметр", 6, visible=0, edit=0, key=1)
    field(8202, T_SYSTEM_TRIGGERS_PARAMETERS, "SYSTEM_TRIGGER_ID", "Триггер", 6)
    field(8203, T_SYSTEM_TRIGGERS_PARAMETERS, "DATA_TYPE_ID", "Тип данных", 6)
    field(8204, T_SYSTEM_TRIGGERS_PARAMETERS, "PARAMETER_NAME", "Имя", 1, 60)
    field(8205, T_SYSTEM_TRIGGERS_PARAMETERS, "PARAMETER_CAPTION", "Заголовок", 1, 100)
    field(8206, T_SYSTEM_TRIGGERS_PARAMETERS, "TABLE_ID", "Таблица", 6)
    field(8301, T_SYSTEM_TRIGGERS_ROLES, "SYSTEM_TRIGGER_ROLE_ID", "Роль триггера", 6, visible=0, edit=0, key=1)
    field(8302, T_SYSTEM_TRIGGERS_ROLES, "SYSTEM_TRIGGER_ID", "Триггер", 6)
    field(8303, T_SYSTEM_TRIGGERS_ROLES, "ROLE_ID", "Роль", 6)
    field(8701, T_INPUT_CHECKING_FIELDS, "INPUT_CHECKING_FIELD_ID", "Поле проверки", 6, visible=0, edit=0, key=1)
    field(8702, T_INPUT_CHECKING_FIELDS, "SYSTEM_TRIGGER_ID", "Триггер", 6)
    field(8703, T_INPUT_CHECKING_FIELDS, "TABLE_FIELD_ID", "Поле", 6)
    field(9701, T_AUDIT_SETTINGS, "AUDIT_SETTING_ID", "Настройка аудита", 6, visible=0, edit=0, key=1)
    field(9702, T_AUDIT_SETTINGS, "TABLE_ID", "Таблица", 6)
    field(9703, T_AUDIT_SETTINGS, "TABLE_FIELD_ID", "Поле", 6)
    field(13604, T_USERS, "BRANCH_ID", "Филиал", 6)
    field(13605, T_USERS, "CLIENT_ID", "Клиент", 6)
    field(13607, T_USERS, "ACTIVE_BOOL", "Активен", 7)
    field(13608, T_USERS, "ACTIVATE_AT", "Активизировать", 3)
    field(13609, T_USERS, "DEACTIVATE_AT", "Деактивировать", 3)
    field(13610, T_USERS, "SECRECY_STAMP_ID", "Гриф секретности", 6)
    field(13611, T_USERS, "SYSTEM_DELIMITER_ID", "Разделитель учета", 6)
    field(13612, T_USERS, "CONNECTING_TYPE_ID", "Соединение", 6)
    field(13701, T_USERS_LEGAL_ADDRESSES, "USER_LEGAL_ADDRESS_ID", "Адрес", 6, visible=0, edit=0, key=1)
    field(13702, T_USERS_LEGAL_ADDRESSES, "USER_LEGAL_ADDRESS", "Адрес", 1, 100)
    field(13703, T_USERS_LEGAL_ADDRESSES, "USER_ID", "Пользователь", 6)
    field(10206, T_ROLES_ACTIONS, "CONDITIONS_SQL", "Условие отбора", 2)
    field(16001, T_TABLES_TO_EXPORT, "TABLE_TO_EXPORT_ID", "Экспортируемая таблица", 6, visible=0, edit=0, key=1)
    field(16002, T_TABLES_TO_EXPORT, "TABLE_ID", "Таблица", 6)
    field(16003, T_TABLES_TO_EXPORT, "EXPORT_CHANGES_FROM_DATE", "Экспортировать изменения с", 4)
    field(16004, T_TABLES_TO_EXPORT, "WHERE_CONDITION", "Условие отбора", 1, 400)
    field(17001, T_SETTLEMENTS, "SETTLEMENT_ID", "Населенный пункт", 6, visible=0, edit=0, key=1)
    field(17002, T_SETTLEMENTS, "PARENT_SETTLEMENT_ID", "Входит в", 6)
    field(17003, T_SETTLEMENTS, "SETTLEMENT", "Населенный пункт", 1, 100, search=1)
    field(17501, T_EXTERNAL_REPORTS, "EXTERNAL_REPORT_ID", "Отчет", 6, visible=0, edit=0, key=1)
    field(17502, T_EXTERNAL_REPORTS, "REPORT_NAME", "Название отчета", 1, 100, search=1)
    ADMIN_PREVIEWS.extend([(T_TABLES, 14, None, 1), (T_SYSTEM_TRIGGERS, 803, None, 1),
                           (T_SETTLEMENTS, 17003, None, 1), (T_EXTERNAL_REPORTS, 17502, None, 1)])
    # The ids of the administration's lists name their records.
    REFERENCES.extend([
        (1100, 2, T_USERS_ROLES, T_USERS, 10002, 13601, None, None, None, None, 0, None, None),
        (1101, 2, T_USERS_ROLES, T_ROLES, 10003, 10101, None, None, None, None, 0, None, None),
        (1102, 2, T_ROLES_ACTIONS, T_ROLES, 10202, 10101, None, None, None, None, 0, None, None),
        (1103, 2, T_ROLES_ACTIONS, T_TABLES, 10203, 11, None, None, None, None, 0, None, None),
        (1104, 2, T_ROLES_ACTIONS, T_ACTIONS_TYPES, 10204, T_ACTIONS_TYPES * 100 + 1, None, None, None, None, 0,
         None, None),
        (1105, 2, T_SYSTEM_TRIGGERS, T_TABLES, 802, 11, None, None, None, None, 0, None, None),
        (1106, 2, T_SYSTEM_TRIGGERS, T_SYSTEM_TRIGGER_TYPES, 804, T_SYSTEM_TRIGGER_TYPES * 100 + 1, None, None,
         None, None, 0, None, None),
        (1107, 2, T_USERS, T_BRANCHES, 13604, 701, None, None, None, None, 0, None, None),
        (1108, 2, T_USERS, T_CONNECTING_TYPES, 13612, T_CONNECTING_TYPES * 100 + 1, None, None, None, None, 0,
         None, None),
        (1109, 2, T_USERS, T_SECRECY_STAMPS, 13610, T_SECRECY_STAMPS * 100 + 1, None, None, None, None, 0,
         None, None),
        (1110, 2, T_TABLES_TO_EXPORT, T_TABLES, 16002, 11, None, None, None, None, 0, None, None),
        (1111, 2, T_TABLES_FIELDS, T_DATA_TYPES, 511005, T_DATA_TYPES * 100 + 1, None, None, None, None, 0,
         None, None),
        (1112, 2, T_DIRECTORIES, T_TABLES, 8502, 11, None, None, None, None, 0, None, None),
    ])
    directories = [T_SYSTEM_TRIGGER_TYPES, T_ACTIONS_TYPES, T_ACTION_CONDITIONS_TYPES, T_CONNECTING_TYPES,
                   T_SECRECY_STAMPS, T_COMPARISON_OPERATORS, T_SETTLEMENTS, T_EXTERNAL_REPORTS, T_DATA_TYPES,
                   T_SYSTEM_TRIGGERS_ROLES, T_DELIMITER]
    EXTRA_DIRECTORIES.extend((40 + n, tid, 2, "01.12.2026 09:00:00") for n, tid in enumerate(directories))
    # The administration: every form of it, for the administrator alone.
    MENU.extend([
        (66, 60, 2, 6, 4, str(T_TABLES), "Таблицы"),
        (67, 60, 2, 7, 4, str(T_SYSTEM_TRIGGERS), "Системные триггеры"),
        (68, 60, 2, 8, 4, str(T_USERS), "Пользователи"),
        (69, 60, 2, 9, 3, "TfrmUserSessions", "Пользовательские сессии"),
        (70, 60, 2, 10, 3, "TfrmServerManage", "Управление сервером"),
        (71, 60, 2, 11, 3, "TfrmAuditSettings", "Настройки аудита"),
        (72, 60, 2, 12, 3, "TfrmTablesToExport", "Экспортируемые таблицы"),
        (73, 60, 2, 13, 3, "TfrmSettlements", "Населенные пункты"),
        (74, 60, 2, 14, 3, "TfrmClientSettings", "Настройки клиентского приложения"),
        (75, 60, 2, 15, 3, "TfrmExternalReports", "Внешняя отчетность"),
        (76, 60, 2, 16, 4, str(150), "Макеты печати таблиц"),
    ])


def write_administration(world):
    # The triggers as the trigger editor reads them: the description's list
    # with each one's type, project and time of change.
    types = dict(SYSTEM_TRIGGER_TYPES)
    captions = {t[0]: t[2] for t in TABLES}
    world.write("tables/SYSTEM_TRIGGERS.tsv", "The system triggers as the trigger editor reads them.",
                ["SYSTEM_TRIGGER_ID:float", "TABLE_ID:float", "TABLE_CAPTION:widestring(100)", "SYSTEM_TRIGGER:string(255)",
                 "SYSTEM_TRIGGER_NAME:string(255)", "SYSTEM_TRIGGER_TYPE_ID:float",
                 "SYSTEM_TRIGGER_TYPE:string(100)", "PROJECT_NAME:string(255)",
                 "SYSTEM_PICTURE_ID:float", "BUTTON_LOCATION:float", "BUTTON_FIELD_ID:float",
                 "SUPPORT_ARRAY_PARAMS_BOOL:string(1)", "RECORD_CHANGED_AT:datetime"],
                [(tid, table, captions[table], text, name, kind, types[kind],
                  "Договоры" if table == T_CONTRACTS else "Клиенты",
                  picture, location, button, "0", "01.12.2026 09:00:00")
                 for (tid, table, text, name, kind, picture, location, button) in SYSTEM_TRIGGERS])
    world.write("tables/SYSTEM_TRIGGERS_PARAMETERS.tsv", "What the prolongation asks before it runs.",
                ["SYSTEM_TRIGGER_PARAMETER_ID:float", "SYSTEM_TRIGGER_ID:float", "DATA_TYPE_ID:float",
                 "PARAMETER_NAME:string(60)", "PARAMETER_CAPTION:string(100)", "TABLE_ID:float", "SQL:memo"],
                [(90101, 9010, 3, "ENDS_FROM", "Оканчиваются с", None, None),
                 (90102, 9010, 3, "ENDS_TILL", "Оканчиваются по", None, None),
                 (90103, 9010, 6, "BRANCH_ID", "Филиал", T_BRANCHES,
                  "select BRANCH_ID id, BRANCH_NAME value from BRANCHES"),
                 (90104, 9010, 1, "NOTE", "Примечание", None, None)])
    world.write("tables/INPUT_CHECKING_FIELDS.tsv", "The fields whose change runs a trigger's input check.",
                ["INPUT_CHECKING_FIELD_ID:float", "SYSTEM_TRIGGER_ID:float", "TABLE_FIELD_ID:float",
                 "TABLE_FIELD:widestring(100):Поле"], INPUT_CHECKING_FIELDS)
    # The book the program caches and the rows the trigger editor reads and saves.
    for path in ("directories/mddirSYSTEM_TRIGGERS_ROLES.tsv", "tables/SYSTEM_TRIGGERS_ROLES.tsv"):
        world.write(path, "Who may press the prolongation's button.",
                    ["SYSTEM_TRIGGER_ROLE_ID:float:Код", "SYSTEM_TRIGGER_ID:float:Триггер", "ROLE_ID:float:Роль"],
                    [(1, 9010, ADMIN_ROLE)])
    for tid, name, stem, rows in [
            (T_SYSTEM_TRIGGER_TYPES, "SYSTEM_TRIGGER_TYPES", "SYSTEM_TRIGGER_TYPE", SYSTEM_TRIGGER_TYPES),
            (T_ACTIONS_TYPES, "ACTIONS_TYPES", "Action_Type", ACTIONS_TYPES),
            (T_ACTION_CONDITIONS_TYPES, "ACTION_CONDITIONS_TYPES", "Action_Condition_Type", ACTION_CONDITIONS_TYPES),
            (T_CONNECTING_TYPES, "CONNECTING_TYPES", "CONNECTING_TYPE", CONNECTING_TYPES),
            (T_SECRECY_STAMPS, "SECRECY_STAMPS", "SECRECY_STAMP", SECRECY_STAMPS),
            (T_DATA_TYPES, "DATA_TYPES", "DATA_TYPE", DATA_TYPES)]:
        columns = ["%s_ID:float:Код" % stem, "%s:widestring(100):%s" % (stem, next(
            f[3] for f in FIELDS if f[0] == tid * 100 + 2))]
        world.write("directories/mddir%s.tsv" % name, "The reference book %s." % name, columns, rows)
        world.write("tables/%s.tsv" % name, "The rows of the reference book %s." % name, columns, rows)
    world.write("directories/mddirCOMPARISON_OPERATORS.tsv", "Comparisons of print layouts' conditions.",
                ["Comparison_Operator_ID:float:Код", "Comparison_Operator:string(10):Сравнение"], COMPARISON_OPERATORS)
    world.write("directories/mddirSYSTEM_DELIMITER.tsv", "The office's parts, as a user's card chooses them.",
                ["SYSTEM_DELIMITER_ID:float:Код", "SYSTEM_DELIMITER:widestring(100):Разделитель учета"],
                [(1, "Головной офис"), (2, "Филиал в Астане")])
    world.write("directories/mddirSETTLEMENTS.tsv", "Settlements under their regions (a tree).",
                ["Settlement_ID:float:Код", "Parent_Settlement_ID:float:Входит в", "Settlement:widestring(100):Населенный пункт",
                 "LVL:float:Уровень"], SETTLEMENTS)
    world.write("directories/mddirEXTERNAL_REPORTS.tsv", "Reports made by libraries of their own.",
                ["External_Report_ID:float:Код", "Report_Name:widestring(100):Название отчета",
                 "Library_File_Name:string(100):Библиотека", "Function_Name:string(60):Функция",
                 "Settings_Function_Name:string(60):Функция настройки", "External_Report_Call_Type_ID:integer:Способ вызова"],
                EXTERNAL_REPORTS)
    world.write("tables/USERS_LEGAL_ADDRESSES.tsv", "The addresses each user may log on from.",
                ["USER_LEGAL_ADDRESS_ID:float", "USER_LEGAL_ADDRESS:string(100):Адрес", "USER_ID:float"],
                # The server lets a user in only from her addresses: here both log on from this
                # computer, and the operator also from her two desks.
                [(1, "127.0.0.1", ADMIN[2]), (2, "10.1.2.17", OPERATOR[2]), (3, "10.1.2.18", OPERATOR[2]),
                 (4, "127.0.0.1", OPERATOR[2])])
    world.write("saves/cascades.tsv",
                "The rows that go with a deleted record, as the database's foreign keys take them.",
                ["Table:string(30)", "Child:string(30)", "Field:string(30)"],
                [("USERS", "USERS_ROLES", "USER_ID"), ("USERS", "USERS_LEGAL_ADDRESSES", "USER_ID")])
    # Changes of contracts and of their premiums and numbers are audited, and every change of clients.
    world.write("tables/AUDIT_SETTINGS.tsv", "What the server's audit records.",
                ["Audit_Setting_ID:float", "Table_ID:float", "Table_Field_ID:float"],
                [(1, T_CONTRACTS, 302), (2, T_CONTRACTS, 311), (3, T_CONTRACTS, 303), (4, T_CLIENTS, None)])
    world.write("tables/TABLES_TO_EXPORT.tsv", "The tables whose changes go to the branch's database.",
                ["Table_To_Export_ID:float:Номер", "Table_ID:float:Таблица",
                 "Export_Changes_From_Date:datetime:Экспортировать изменения с",
                 "Where_Condition:string(400):Условие отбора", "Table_Caption:string(100):Таблица"],
                [(1, T_CLIENTS, "01.12.2026 00:00:00", "BRANCH_ID = 2", "Клиенты"),
                 (2, T_CONTRACTS, "01.12.2026 00:00:00", "BRANCH_ID = 2", "Договоры"),
                 (3, T_REGIONS, "01.01.2026 00:00:00", None, "Регионы")])



def main():
    # An option given by mistake ("--help") is no folder to write the world into.
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.stderr.write("usage: demo-world.py OUTPUT_FOLDER\n")
        return 2
    world = World(sys.argv[1])
    describe_reports()
    describe_administration()
    write_description(world, tables_rows)
    write_books(world)
    write_rows(world)
    write_service(world)
    write_reports(world)
    write_administration(world)
    return 0


if __name__ == "__main__":
    sys.exit(main())
