// The gun shop "ARMERÍA EL GATILLO" and the loss of the gun in hand on arrest.
#include <fmt/format.h>

#include "activities/collect.h"
#include "career/mega.h"
#include "combat/weapons.h"
#include "interface/hud.h"
#include "interface/shop.h"
#include "root/main.h"
#include "sound/sfx.h"

namespace vq {

namespace {

constexpr const char* SHOP_INFO = "Clic izquierdo dispara · clic derecho apunta · X cambia de arma · R recarga";
constexpr const char* SHOP_REFUSAL = "«Con la poli detrás no te vendo nada. Vuelve cuando estés limpio.»";
constexpr int64_t LICENCE_PRICE = 9000;
constexpr int64_t MEDKIT_PRICE = 450;
constexpr int64_t MEDKIT_CAP = 9;  // the row sells while fewer are held
constexpr int64_t HEAVY_VEST_PRICE = 7000;
constexpr int HEAVY_VEST_RANK = 2;

struct MeleeRow {
    const char* name;
    int64_t price;
    int bonus;
    int rank;
};
constexpr MeleeRow MELEE[] = {{"Bate de béisbol", 800, 20, 0}, {"Katana", 6000, 45, 3}};

std::string rank_text(int rank) {
    return fmt::format(" Necesitas rango {}.", main::RANKS[static_cast<size_t>(rank)].name);
}

}  // namespace

// Takes the money, or redraws the shop and returns false, so a row's callback just returns on
// failure. Nothing may be granted before it returns true. A null main also gives false, which is
// why the callbacks use main unchecked afterwards.
bool weapons::_pay(int64_t price) {
    if (!main || !main->spend(price)) {
        open_shop();
        return false;
    }
    return true;
}

// Builds the rows from the current state on each call. The callbacks below run it again once they
// have changed something, so prices, counts and enabled flags are fresh after a buy. They capture
// `this`, so the object must outlive the menu's rows.
void weapons::open_shop() {
    if (!main || !main->shop) return;
    shop* menu = main->shop.get();
    // One wanted level still gets service; from two on the place opens with the refusal and no
    // rows. Each redraw repeats the test.
    if (main->wanted >= 2) {
        menu->show_place(SHOP_TITLE, SHOP_REFUSAL, {});
        return;
    }
    const int rank = main->rank();
    std::vector<PlaceItem> rows;

    // Guns and their ammunition.
    for (const char* id_c : SHOP_LIST) {
        const std::string id = id_c;
        // The result is dereferenced unchecked, so each id in SHOP_LIST needs a gun definition.
        const GunDef& g = *gun_def(id);
        PlaceItem it;
        if (auto o = owned.find(id); o == owned.end()) {
            // The callback captures this price by value, so the sum charged is the one shown, even
            // if the deal changes while the menu is open.
            const int64_t price = main->mega ? main->mega->deal_price("arma", id, g.price) : g.price;
            it.name = g.name;
            if (price < g.price) it.name += "  · OFERTA DEL DÍA -30 %";
            it.desc = fmt::format("{} Incluye {} balas.", g.desc, g.ammo[0]);
            if (rank < g.rank) it.desc += rank_text(g.rank);
            it.price = price;
            it.enabled = rank >= g.rank;
            it.cb = [this, id, price] {
                const GunDef& d = *gun_def(id);
                if (!_pay(price)) return;
                // A full base magazine, also with the extended one fitted.
                owned[id] = OwnedGun{d.mag, d.ammo[0]};
                select(id);
                if (main->sfx) main->sfx->play("reload");
                main->_save();
                open_shop();
            };
        } else {
            it.name = fmt::format("Munición: {}", g.name);
            it.desc = fmt::format("+{} balas (llevas {}).", g.ammo[0], o->second.mag + o->second.res);
            it.price = g.ammo[1];
            // Captures the id and not the iterator `o`, because on_busted() can erase the entry
            // while the row still exists.
            it.cb = [this, id] {
                const GunDef& d = *gun_def(id);
                if (!_pay(d.ammo[1])) return;
                if (auto h = owned.find(id); h != owned.end()) h->second.res = add_res(h->second.res, d.ammo[0]);
                main->_save();
                open_shop();
            };
        }
        rows.push_back(std::move(it));
    }

    // Mods, for every owned gun but the rocket launcher.
    for (const char* id_c : SHOP_LIST) {
        const std::string id = id_c;
        if (id == "rpg" || !owned.count(id)) continue;
        for (const WeaponMod& m : MODS) {
            if (has_mod(id, m.id)) continue;
            PlaceItem it;
            it.name = fmt::format("{} para {}", m.name, gun_def(id)->name);
            it.desc = m.desc;
            it.price = m.price;
            it.label = "Montar";
            // The key names both mod and gun, so the same mod is bought separately for each gun.
            const std::string key = fmt::format("mod_{}_{}", m.id, id);
            it.cb = [this, key, price = m.price] {
                if (!_pay(price)) return;
                main->stats[key] = 1;
                if (main->sfx) main->sfx->play("reload");
                main->_save();
                open_shop();
            };
            rows.push_back(std::move(it));
        }
    }

    // The fake licence.
    if (main->stat("licencia") <= 0) {
        PlaceItem it;
        it.name = "Licencia de armas (falsa)";
        it.desc = "Si te detienen, la policía no te quita el arma que llevas.";
        it.price = LICENCE_PRICE;
        it.cb = [this] {
            if (!_pay(LICENCE_PRICE)) return;
            main->stats["licencia"] = 1;
            main->_save();
            open_shop();
        };
        rows.push_back(std::move(it));
    }

    // The next melee weapon.
    if (const int64_t level = std::max<int64_t>(main->stat("melee"), 0); level < 2) {
        const MeleeRow& m = MELEE[level];
        PlaceItem it;
        it.name = m.name;
        it.desc = fmt::format("Cuerpo a cuerpo con [Q]: +{} de daño al golpear.{}", m.bonus,
                              rank < m.rank ? rank_text(m.rank) : "");
        it.price = m.price;
        it.enabled = rank >= m.rank;
        it.cb = [this, next = level + 1, price = m.price] {
            if (!_pay(price)) return;
            main->stats["melee"] = next;
            refresh_melee();
            main->_save();
            open_shop();
        };
        rows.push_back(std::move(it));
    }

    // The beach gallery, when the collectibles have one to offer.
    if (collect* c = main->collect.get())
        if (std::optional<PlaceItem> g = c->gallery_item()) rows.push_back(std::move(*g));

    // Medkits: the count is read again at the press, so one used meanwhile is not given back.
    {
        const int64_t held = main->stat("botiquines");
        PlaceItem it;
        it.name = fmt::format("Botiquines x3  (tienes {})", held);
        it.desc = "Se usan solos cuando tu vida baja de 25: +60 de vida.";
        it.price = MEDKIT_PRICE;
        // The cap decides whether the row sells, not how many can be held: 8 is below 9, so a buy
        // of three ends at 11.
        it.enabled = held < MEDKIT_CAP;
        it.cb = [this] {
            if (main->stat("botiquines") >= MEDKIT_CAP) {
                open_shop();
                return;
            }
            if (!_pay(MEDKIT_PRICE)) return;
            main->stats["botiquines"] = std::max<int64_t>(main->stat("botiquines"), 0) + 3;
            main->_save();
            open_shop();
        };
        rows.push_back(std::move(it));
    }

    // The heavy vest, once.
    if (main->stat("chaleco_pesado") <= 0) {
        PlaceItem it;
        it.name = "Chaleco pesado";
        it.desc = "Mejora tu chaleco: aguanta el doble (los siguientes se ponen al 200 %).";
        it.price = HEAVY_VEST_PRICE;
        it.enabled = rank >= HEAVY_VEST_RANK;
        it.cb = [this] {
            if (!_pay(HEAVY_VEST_PRICE)) return;
            // The upgrade is recorded before full_armor() is asked, so the limit it returns can
            // take the heavy vest into account.
            main->stats["chaleco_pesado"] = 1;
            armor = full_armor();
            main->_save();
            open_shop();
        };
        rows.push_back(std::move(it));
    }

    // The vest, filled up.
    {
        PlaceItem it;
        it.name = "Chaleco antibalas";
        it.desc = fmt::format("Absorbe el 70 % del daño hasta gastarse (ahora: {} %).", static_cast<int64_t>(armor));
        it.price = VEST_PRICE;
        it.label = "Ponérmelo";
        // Buying the heavy vest sets armor to full_armor(), so this row comes back disabled after
        // that redraw. The callback repeats the test, so a vest that is already full is not
        // charged.
        it.enabled = armor < full_armor();
        it.cb = [this] {
            if (armor >= full_armor()) {
                open_shop();
                return;
            }
            if (!_pay(VEST_PRICE)) return;
            armor = full_armor();
            main->_save();
            open_shop();
        };
        rows.push_back(std::move(it));
    }

    menu->show_place(SHOP_TITLE, SHOP_INFO, std::move(rows));
}

// With the licence, whose stat is left as it is and so covers later arrests too, the gun stays in
// hand. Otherwise the gun in `cur` is lost and the others in `owned` are kept. Both paths zero
// reload_t, so no reload time outlasts the arrest. A missing hud costs just the message.
void weapons::on_busted() {
    hud* h = main ? main->hud.get() : nullptr;
    if (main && main->stat("licencia") > 0) {
        if (h) h->add_chat("Tu licencia falsa ha colado: no te quitan las armas", {0.6f, 1.0f, 0.6f});
        reload_t = 0.0;
        return;
    }
    if (const GunDef* g = gun_def(cur); g && owned.count(cur)) {
        if (h) h->add_chat(fmt::format("La policía te ha quitado: {}", g->name), {1.0f, 0.5f, 0.4f});
        // Its mods stay in the stats and work again if it is bought anew.
        owned.erase(cur);
    }
    // Cleared after the erase, which still needs the id; left set, it would name a gun that is no
    // longer owned.
    cur.clear();
    reload_t = 0.0;
}

}  // namespace vq
