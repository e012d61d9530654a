#!/usr/bin/env python3
"""A reference of quote pricing, price lines and invoice states, in the standard library only.

Cost steps are Python floats (the same IEEE doubles) in the program's order; every rounding to
cents works in decimal on the shortest text of each float operand and rounds halves away from
zero once. Run with a seed and a count, it writes one JSON line per generated quote: the quote
as a project holds it, and for each of its quantity columns the money fields and price lines as
text, then its invoice state. Run with "breakdown", a seed and a count, it writes the money
texts of each quote's cost breakdown page instead.
"""
import json
import math
import random
import sys
from datetime import date, timedelta
from decimal import ROUND_HALF_UP, Decimal, getcontext

getcontext().prec = 80
CENT = Decimal("0.01")
BLANKS = " \t\n\v\f\r"


def D(x):
    return Decimal(repr(float(x))) if isinstance(x, float) else Decimal(x)


def cents(value):
    """The cents of a Decimal amount, halves away from zero."""
    return int((value.quantize(CENT, rounding=ROUND_HALF_UP) * 100).to_integral_value())


def amount_text(x, symbol=""):
    """A float amount as the program prints it: two decimals of its shortest text."""
    return cents_text(cents(D(float(x))), symbol)


def cents_text(c, symbol=""):
    return ("-" if c < 0 else "") + symbol + format(Decimal(abs(c)) / 100, ",.2f")


def hours_text(h):
    if h < 0.999999999:
        return str(int(D(60 * h).quantize(Decimal(1), rounding=ROUND_HALF_UP))) + " min"
    return format(D(h).quantize(CENT, rounding=ROUND_HALF_UP), ".2f") + " h"


def pos(x):
    return float(x) if x > 0 else 0.0


def clamp_percent(x):
    return min(x, 100.0) if x > 0 else 0.0


def num(node, key, default=0.0):
    v = node.get(key, default) if isinstance(node, dict) else default
    return float(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else default


def sheet_cost(sheet):
    if "cost" in sheet:
        return num(sheet, "cost")
    return num(sheet, "autoCost")


def tool_wear(rates, tool):
    price, life = num(tool, "price"), num(tool, "life")
    if tool.get("laser", False) and not (price > 0 and life > 0):
        return 0.0
    p = price if price > 0 else pos(rates["toolPrice"])
    l = life if life > 0 else pos(rates["toolLife"])
    return num(tool, "seconds") / 3600 / l * p if l > 0 else 0.0


def price_cents(rates, num_dec, den, amount):
    if not (rates["roundTo"] > 0.011):
        return cents(num_dec / den)
    steps = math.ceil(amount / rates["roundTo"] - 0.000000001)
    return cents(D(rates["roundTo"]) * steps)


def item_count(item, n):
    return Decimal(n) * D(item["quantity"]) if item["perPart"] else D(item["quantity"])


def break_percent(q, n):
    best = None
    for b in q["breaks"]:
        if 0 < b["quantity"] <= n and (best is None or b["quantity"] >= best["quantity"]):
            best = b
    return clamp_percent(float(best["percent"])) if best else 0.0


def costs(q, quantity):
    r = q["rates"]
    n = quantity if quantity > 0 else q["quantity"]
    per_run = q["perRun"]
    runs = -(-n // per_run)
    c = {"quantity": n, "runs": runs}
    material_per_run = 0.0
    setups = changes = 0
    seconds = 0.0
    for s in q["job"]["sheets"]:
        material_per_run += pos(sheet_cost(s))
        setups += s["setups"]
        changes += s["toolChanges"]
    for s in q["job"]["sheets"]:
        seconds = seconds + float(s["seconds"][0]) + float(s["seconds"][1])
    allowance = 1 + r["timeAllowance"] / 100 if r["timeAllowance"] > 0 else 1.0
    attendance = clamp_percent(r["attendance"])
    wear = 0.0
    for t in q["job"]["tools"]:
        wear += tool_wear(r, t)
    run_hours = seconds / 3600 * allowance
    c["machineHours"] = float(runs) * run_hours
    finish = q["finishMinutes"] / 60 if q["finishMinutes"] > 0 else 0.0
    c["labourHours"] = ((float(setups) * pos(r["loadMinutes"]) + float(changes) *
                         pos(r["toolChangeMinutes"])) / 60 + run_hours * attendance / 100) * \
        float(runs) + finish * float(n)
    c["material"] = material_per_run * float(runs)
    c["waste"] = pos(r["wastePercent"]) * c["material"] / 100
    c["materialTotal"] = c["material"] + c["waste"]
    labour_rate, overhead_rate = pos(r["labourRate"]), pos(r["overheadRate"])
    c["machining"] = pos(r["machineRate"]) * c["machineHours"]
    c["toolWear"] = float(runs) * wear
    c["labour"] = c["labourHours"] * labour_rate
    c["overhead"] = (c["machineHours"] + c["labourHours"]) * overhead_rate
    c["setup"] = (overhead_rate + labour_rate) * pos(q["setupHours"])
    c["design"] = pos(r["designRate"]) * pos(q["designHours"])
    variable = c["materialTotal"] + c["machining"] + c["toolWear"] + c["labour"] + c["overhead"]
    c["totalCost"] = variable + (c["setup"] + c["design"])
    factor = pos(r["markup"]) / 100 + 1
    setup_charge = 0
    if q["setupApart"] and c["setup"] + c["design"] > 0:
        price = variable * factor
        unit = price_cents(r, D(price), n, price / float(n))
        charge = (c["setup"] + c["design"]) * factor
        setup_charge = price_cents(r, D(charge), 1, charge)
    else:
        price = c["totalCost"] * factor
        unit = price_cents(r, D(price), n, price / float(n))
    items = sum(cents(item_count(i, n) * D(i["price"])) for i in q["items"])
    parts = n * unit + setup_charge
    top_up = max(cents(D(pos(r["minimumCharge"])) - Decimal(parts) / 100 - Decimal(items) / 100), 0)
    subtotal = items + parts + top_up
    bp = break_percent(q, n)
    break_discount = cents(Decimal(subtotal) / 100 * D(bp) / 100)
    discount = cents(D(clamp_percent(q["discountPercent"])) * Decimal(subtotal) / 100 / 100 +
                     D(pos(q["discountAmount"])))
    discount = max(0, min(discount, subtotal - break_discount))
    net = subtotal - break_discount - discount
    tax1 = cents(Decimal(net) / 100 * D(r["taxRate"]) / 100) if r["taxRate"] > 0 else 0
    tax2 = (cents(D(r["tax2Rate"]) * Decimal(net) / 100 / 100)
            if r["tax2Name"].strip(BLANKS) and r["tax2Rate"] > 0 else 0)
    total = tax2 + net + tax1
    deposit = cents(D(clamp_percent(r["depositPercent"])) * Decimal(total) / 100 / 100)
    for key, value in [("unitPrice", unit), ("setupCharge", setup_charge), ("itemsTotal", items),
                       ("minimumTopUp", top_up), ("subtotal", subtotal),
                       ("breakDiscount", break_discount), ("discount", discount), ("net", net),
                       ("tax1", tax1), ("tax2", tax2), ("total", total), ("deposit", deposit)]:
        c[key] = value  # cents
    c["breakPercent"] = bp
    c["costWithItems"] = c["totalCost"] + items / 100
    c["profit"] = net / 100 - c["costWithItems"]
    c["marginPercent"] = c["profit"] / (net / 100) * 100 if net > 0 else 0.0
    return c


COST_FIELDS = ["material", "waste", "materialTotal", "machining", "toolWear", "labour",
               "overhead", "setup", "design", "totalCost"]
CENT_FIELDS = ["unitPrice", "setupCharge", "itemsTotal", "minimumTopUp", "subtotal",
               "breakDiscount", "discount", "net", "tax1", "tax2", "total", "deposit"]


def field_texts(q, c):
    sym = q["rates"]["symbol"]
    out = ["%d %d" % (c["quantity"], c["runs"]), hours_text(c["machineHours"]),
           hours_text(c["labourHours"])]
    out += [amount_text(c[k], sym) for k in COST_FIELDS]
    out += [cents_text(c[k], sym) for k in CENT_FIELDS]
    out += [amount_text(c["breakPercent"]), amount_text(c["costWithItems"], sym),
            amount_text(c["profit"], sym), amount_text(c["marginPercent"])]
    return out


def title(q):
    t = q["title"].strip(BLANKS)
    return t if t else "Parts as drawn"


def setup_label(q):
    s, d = q["setupHours"] > 0, q["designHours"] > 0
    return "Setup and design" if s and d else "Design and programming" if d else "Setup"


def price_lines(q, c):
    n, unit = c["quantity"], c["unitPrice"]
    lines = []
    if q["detail"] == "Material, machining and labour" and unit > 0:
        unit_f = unit / 100
        hours = c["machineHours"] + c["labourHours"]
        mo = c["machineHours"] * c["overhead"] / hours if hours > 0 else 0.0
        machining = c["machining"] + c["toolWear"] + mo
        extra = 0.0 if c["setupCharge"] > 0 else c["setup"] + c["design"]
        labour = (c["overhead"] - mo) + c["labour"] + extra
        total = c["materialTotal"] + machining + labour
        if total > 0:
            shares = []
            for text, w in [("Material", c["materialTotal"]), ("Machining", machining),
                            ("Labour and finishing", labour)]:
                if w > 0:
                    shares.append([text, cents(Decimal(unit) / 100 * D(w) / D(total))])
            big = 0
            for i, s in enumerate(shares):
                if s[1] > shares[big][1]:
                    big = i
            shares[big][1] += unit - sum(s[1] for s in shares)
            lines = [(t, float(n), s, s * n) for t, s in shares]
        del unit_f
    if not lines:
        lines.append((title(q), float(n), unit, unit * n))
    if c["setupCharge"] > 0:
        lines.append((setup_label(q), 1.0, c["setupCharge"], c["setupCharge"]))
    for i in q["items"]:
        label = i["text"].strip(BLANKS)
        if not label and (i["price"] == 0 or i["quantity"] == 0):
            continue
        k = float(n) * i["quantity"] if i["perPart"] else float(i["quantity"])
        lines.append((label or "Other", k, float(i["price"]), cents(item_count(i, n) * D(i["price"]))))
    if c["minimumTopUp"] > 0:
        lines.append(("Minimum order charge", 1.0, c["minimumTopUp"], c["minimumTopUp"]))
    sym = q["rates"]["symbol"]
    return [[t, amount_text(k), cents_text(u, sym) if isinstance(u, int) else amount_text(u, sym),
             cents_text(a, sym)] for t, k, u, a in lines]


def add_days(text, days):
    if days <= 0 or days > 1000000:
        return ""
    try:
        return (date.fromisoformat(text.strip(BLANKS)) + timedelta(days=days)).isoformat()
    except ValueError:
        return ""


def invoice_state(q, c, today):
    total = c["total"]
    inv = q.get("invoice", {})
    paid = sum(cents(D(float(p["amount"]))) for p in inv.get("payments", []))
    balance = total - paid
    due = add_days(inv.get("date", ""), q["rates"]["paymentDays"])
    decider = due or inv.get("date", "")
    if balance <= 0:
        status = "paid" if total > 0 or paid > 0 else "open"
    elif add_days(decider, 1) and decider < today:
        status = "overdue"
    else:
        status = "open"
    sym = q["rates"]["symbol"]
    return [cents_text(total, sym), cents_text(paid, sym), cents_text(balance, sym), due, status]


def columns(q):
    cols = [q["quantity"]]
    for b in q["breaks"]:
        if b["quantity"] > 0 and b["quantity"] not in cols:
            cols.append(b["quantity"])
    return sorted(cols)


def gen_quote(rng):
    ch = rng.choice
    rates = {
        "currency": "CAD", "symbol": ch(["$", "", "EUR "]),
        "machineRate": ch([0, 20, 35.5, 47.25, round(rng.uniform(0, 90), 2)]),
        "labourRate": ch([0, 35, 28.75, round(rng.uniform(0, 60), 3)]),
        "designRate": ch([50, 62.5, 0]), "overheadRate": ch([0, 10, 12.345]),
        "toolPrice": ch([30, 0, 42.5]), "toolLife": ch([20, 0, 7.5]),
        "timeAllowance": ch([0, 10, 12.5]), "attendance": ch([0, 25, 100, 33.333]),
        "loadMinutes": ch([5, 0, 2.5]), "toolChangeMinutes": ch([3, 0, 1.25]),
        "wastePercent": ch([15, 0, 7.5]), "markup": ch([30, 0, 12.5, 33.333]),
        "minimumCharge": ch([0, 0, 100, 250.005]),
        "roundTo": ch([0, 0.01, 0.05, 0.25, 5, 0.125]),
        "taxName": "HST", "taxRate": ch([13, 15, 5, 7.5, 9.975, 14.975, 0]), "taxNumber": "",
        "tax2Name": ch(["", "  ", "PST"]), "tax2Rate": ch([0, 7, 9.975]),
        "validDays": ch([0, 30]), "depositPercent": ch([0, 50, 33.333, 120]),
        "terms": "", "paymentDays": ch([0, 30, 45]), "payInfo": "",
    }
    sheets = []
    for i in range(rng.randint(0, 3)):
        s = {"index": i, "name": "", "material": "", "width": 600, "height": 400,
             "thickness": 18,
             "seconds": [round(rng.uniform(0, 3000), 1), ch([0, 120, round(rng.uniform(0, 900), 2)])],
             "setups": rng.randint(1, 2), "toolChanges": rng.randint(0, 3),
             "autoCost": ch([0, 12.5, round(rng.uniform(0, 80), 2)])}
        if rng.random() < 0.4:
            s["cost"] = ch([0, 20.125, None, 0.005])
        sheets.append(s)
    tools = []
    for i in range(rng.randint(0, 4)):
        t = {"name": "T", "number": i + 1, "seconds": round(rng.uniform(0, 4000), 1)}
        if rng.random() < 0.5:
            t["price"] = ch([30, 45.5, 12.125])
        if rng.random() < 0.5:
            t["life"] = ch([20, 12.5, 3])
        if rng.random() < 0.2:
            t["laser"] = True
        tools.append(t)
    items = [{"text": ch(["", "  ", "Paint", "Hardware"]),
              "quantity": ch([1, 0.5, 2.25, 3, 0, 1.5]),
              "price": ch([0, 0.145, 1.005, 2.5, 12.345, -5, 0.125, round(rng.uniform(0, 100), 3)]),
              "perPart": rng.random() < 0.3} for _ in range(rng.randint(0, 3))]
    q = {
        "number": "Q-0001", "date": "2024-03-05", "status": "Draft", "title": ch(["", " ", "Sign"]),
        "customer": {"name": "", "company": "", "address": "", "email": "", "phone": ""},
        "quantity": rng.randint(1, 60), "perRun": rng.randint(1, 10),
        "breaks": [{"quantity": rng.randint(0, 60), "percent": ch([5, 10, 12.5, 150, 2.75])}
                   for _ in range(rng.randint(0, 3))],
        "setupHours": ch([0, 0.5, 1.25, 2]), "designHours": ch([0, 1, 0.75]),
        "finishMinutes": ch([0, 1.5, 3]), "items": items,
        "discountPercent": ch([0, 0, 10, 2.5, 12.345]),
        "discountAmount": ch([0, 0, 5, 0.005, 1000]),
        "discountLabel": "", "leadTime": "", "notes": "", "rates": rates,
        "job": {"sheets": sheets, "tools": tools}, "setupApart": rng.random() < 0.5,
        "detail": ch(["One price for the parts", "Material, machining and labour"]),
        "showDrawings": True, "showRenders": True, "showToolpaths": False,
        "showBreakdown": False, "showSignature": True,
    }
    if rng.random() < 0.6:
        total = costs(q, 0)["total"] / 100
        pays = ch([[], [total], [total - 0.004], [total - 0.005], [round(total / 2, 3), total / 2],
                   [1.005], [total + 0.004]])
        q["invoice"] = {"number": "INV-0001", "date": ch(["2024-01-10", "2024-05-30", "bad"]),
                        "purchaseOrder": "", "notes": "",
                        "payments": [{"date": "", "amount": p, "note": ""} for p in pays],
                        "showPictures": False}
    return q


def number_text(x, decimals):
    """Fixed point of the exact binary value, trailing zeros and point removed, no "-0"."""
    t = "%.*f" % (decimals, x)
    if "." in t:
        t = t.rstrip("0").rstrip(".")
    return "0" if t == "-0" else t


def percent_text(x):
    return number_text(x, 2) + "%"


def tool_wear_parts(rates, tool):
    """The price, life and wear of one run that the breakdown prints for a tool."""
    price, life = num(tool, "price"), num(tool, "life")
    if tool.get("laser", False) and not (price > 0 and life > 0):
        return price, life, 0.0
    p = price if price > 0 else pos(rates["toolPrice"])
    l = life if life > 0 else pos(rates["toolLife"])
    return p, l, (num(tool, "seconds") / 3600 / l * p if l > 0 else 0.0)


def breakdown_texts(q, c):
    """The breakdown page's money texts: the sheet and tool rows in order, the cost rows as
    label, From text and amount, and the price block's pairs."""
    r, sym = q["rates"], q["rates"]["symbol"]
    money = lambda x: amount_text(x, sym)
    runs = c["runs"]
    sheets = [[sheet_size(s), "typed" if "cost" in s else
               "by the material's price" if num(s, "autoCost") > 0 else "no price",
               money(sheet_cost(s))] for s in q["job"]["sheets"]]
    tools = []
    for t in q["job"]["tools"]:
        p, l, w = tool_wear_parts(r, t)
        tools.append(["T%d  %s" % (t["number"], t["name"]), money(p) if p > 0 else "-",
                      number_text(l, 1) + " h" if l > 0 else "-", money(w)])
    hours = hours_text
    rows = [["Material", "%s a run x %d, plus %s waste" % (
        money(c["material"] / max(runs, 1)), runs, percent_text(r["wastePercent"])),
        money(c["materialTotal"])],
        ["Machine", "%s at %s an hour" % (hours(c["machineHours"]), money(r["machineRate"])),
         money(c["machining"])],
        ["Tool wear", "%d run%s" % (runs, "" if runs == 1 else "s"), money(c["toolWear"])],
        ["Labour", "%s at %s an hour" % (hours(c["labourHours"]), money(r["labourRate"])),
         money(c["labour"])],
        ["Overhead", "%s at %s an hour" % (hours(c["machineHours"] + c["labourHours"]),
                                            money(r["overheadRate"])), money(c["overhead"])]]
    if c["setup"] > 0:
        rows.append(["Setup", "%s at %s an hour (labour and overhead)" % (
            hours(q["setupHours"]), money(r["labourRate"] + r["overheadRate"])), money(c["setup"])])
    if c["design"] > 0:
        rows.append(["Design", "%s at %s an hour" % (hours(q["designHours"]),
                                                      money(r["designRate"])), money(c["design"])])
    if c["itemsTotal"] != 0:
        rows.append(["Other items", "as typed, at their own prices",
                     cents_text(c["itemsTotal"], sym)])
    # The rows as shown, in cents, against the total as shown: a difference is a row of its own.
    shown = [c[k] for k in ("materialTotal", "machining", "toolWear", "labour", "overhead")]
    shown += [c[k] for k in ("setup", "design") if c[k] > 0]
    rounding = cents(D(float(c["costWithItems"]))) - sum(cents(D(float(x))) for x in shown) - (
        c["itemsTotal"])
    if rounding != 0:
        rows.append(["Rounding", "the amounts above are each rounded to the cent",
                     cents_text(rounding, sym)])
    rows.append(["Total cost", money(c["costWithItems"] / c["quantity"]) + " a part",
                 money(c["costWithItems"])])
    margin = D(c["marginPercent"]).quantize(Decimal("0.1"), rounding=ROUND_HALF_UP)
    pairs = [["Markup", percent_text(r["markup"])], ["Each part", cents_text(c["unitPrice"], sym)]]
    if c["setupCharge"] > 0:
        pairs.append([setup_label(q), cents_text(c["setupCharge"], sym)])
    if c["minimumTopUp"] > 0:
        pairs.append(["Minimum adds", cents_text(c["minimumTopUp"], sym)])
    pairs.append(["Subtotal", cents_text(c["subtotal"], sym)])
    if c["breakDiscount"] + c["discount"] > 0:
        pairs.append(["Discounts", cents_text(-(c["breakDiscount"] + c["discount"]), sym)])
    pairs += [["Price before tax", cents_text(c["net"], sym)], ["Profit", money(c["profit"])],
              ["Margin", percent_text(float(margin)) + " of the price"]]
    if c["tax1"] + c["tax2"] > 0:
        pairs.append(["Tax", cents_text(c["tax1"] + c["tax2"], sym)])
    pairs.append(["Total", cents_text(c["total"], sym)])
    return {"sheets": sheets, "tools": tools, "rows": rows, "pairs": pairs}


def sheet_size(s):
    size = "%s x %s x %s mm" % (number_text(s["width"], 1), number_text(s["height"], 1),
                                number_text(s["thickness"], 2))
    return s["material"] + ", " + size if s["material"] else size


def main():
    if sys.argv[1] == "breakdown":
        # The cost breakdown's texts for quotes of the same generator.
        rng = random.Random(int(sys.argv[2]))
        for _ in range(int(sys.argv[3])):
            q = gen_quote(rng)
            print(json.dumps({"quote": q, "page": breakdown_texts(q, costs(q, 0))},
                             separators=(",", ":")))
        return
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    today = "2024-06-15"
    for _ in range(count):
        q = gen_quote(rng)
        cols = [{"fields": field_texts(q, c), "lines": price_lines(q, c)}
                for c in (costs(q, n) for n in columns(q))]
        out = {"quote": q, "columns": cols}
        if "invoice" in q:
            out["invoice"] = invoice_state(q, costs(q, 0), today)
        print(json.dumps(out, separators=(",", ":")))


if __name__ == "__main__":
    main()
